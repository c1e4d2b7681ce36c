/*
 * Handles the channel side of the client: it makes one channel object per id and moves each
 * through Out, Joining and Joined. A join subscribes to the channel's membership and message
 * topics, publishes this session's retained membership, and completes once a sync marker returns.
 * A leave unsubscribes and clears that retained membership with an empty payload. Broker traffic
 * is sent only while Online; otherwise state changes locally, and work that needs the broker is
 * skipped or waits.
 */
#include "platform/rtm/mqtt/MqttRtmClient.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttRtmChannel.h"
#include "platform/rtm/mqtt/MqttTopic.h"

#include <cmath>

namespace platform {

std::shared_ptr<RtmChannel> MqttRtmClient::createChannel(
    const std::string& channelId, std::weak_ptr<RtmChannelDelegate> delegate)
{
    // Like the kit: no channel for an unusable id, and one object per id.
    if (channelId.empty() || channelId.size() > 64 || m_channels.contains(channelId))
        return nullptr;
    // The channel holds only a weak reference back to the client; the map entry is what keeps the
    // channel alive until destroyChannel.
    auto channel = std::make_shared<MqttRtmChannel>(weak_from_this(), channelId, std::move(delegate));
    m_channels[channelId] = channel;
    return channel;
}

void MqttRtmClient::destroyChannel(const std::string& channelId)
{
    auto found = m_channels.find(channelId);
    if (found == m_channels.end())
        return;
    // The copy keeps the channel alive after the map entry is erased, while leaveQuietly still
    // uses it.
    auto channel = found->second;
    m_channels.erase(found);
    if (channel->state() != MqttRtmChannel::State::Out)
        leaveQuietly(*channel);
}

void MqttRtmClient::channelReleased(MqttRtmChannel& channel) { leaveQuietly(channel); }

void MqttRtmClient::join(MqttRtmChannel& channel, RtmCompletion completion)
{
    // Joining is allowed while Reconnecting. The channel stays Joining with its completion stored,
    // and startJoin is not called here.
    if (m_phase != Phase::Online && m_phase != Phase::Reconnecting) {
        complete(std::move(completion), RtmError::NotLoggedIn);
        return;
    }
    if (channel.state() != MqttRtmChannel::State::Out) {
        complete(std::move(completion), RtmError::AlreadyJoined);
        return;
    }
    channel.setState(MqttRtmChannel::State::Joining);
    channel.setJoinCompletion(std::move(completion));
    // Away from the broker, the join waits for the connection to come back,
    // as one already in progress does.
    if (m_phase == Phase::Online)
        startJoin(channel);
}

void MqttRtmClient::startJoin(MqttRtmChannel& channel)
{
    // Subscribing comes before the sync marker is sent. When the marker comes back, the retained
    // memberships of those already in the channel have arrived, so they count as existing members
    // and raise no memberJoined.
    subscribeChannel(channel);
    publish(MqttTopic::membership(m_appId, channel.channelId(), m_userId), MqttEnvelope::membership(m_session), true, {});
    // Once the marker is back, the members already there have arrived too.
    auto weak = channel.weak_from_this();
    whenSynced(
        [weak] {
            auto joined = weak.lock();
            // A channel that was released, left or failed while waiting is no longer Joining, and
            // the late marker is ignored.
            if (!joined || joined->state() != MqttRtmChannel::State::Joining)
                return;
            joined->setState(MqttRtmChannel::State::Joined);
            complete(joined->takeJoinCompletion(), RtmError::Ok);
        },
        [this, weak] {
            auto joining = weak.lock();
            if (!joining || joining->state() != MqttRtmChannel::State::Joining)
                return;
            // Failed openly: out again, so that the caller may try once more.
            Log::write("messaging: the broker did not hand over channel " + joining->channelId() + " in time");
            // The completion is taken before leaveQuietly, so the caller gets ServiceUnreachable
            // rather than leaveQuietly's Failure. Because the channel was still Joining,
            // leaveQuietly also unsubscribes and clears the membership when Online.
            auto completion = joining->takeJoinCompletion();
            leaveQuietly(*joining);
            complete(std::move(completion), RtmError::ServiceUnreachable);
        });
}

void MqttRtmClient::leave(MqttRtmChannel& channel, RtmCompletion completion)
{
    if (channel.state() != MqttRtmChannel::State::Joined) {
        complete(std::move(completion), RtmError::NotInChannel);
        return;
    }
    // The channel goes Out before anything is published, so later arrivals for this channel are
    // ignored at once.
    channel.setState(MqttRtmChannel::State::Out);
    channel.members().clear();
    if (m_phase != Phase::Online) {
        // Nothing to tell a broker that is not there; it forgets a clean session's subscriptions.
        complete(std::move(completion), RtmError::Ok);
        return;
    }
    unsubscribeChannel(channel);
    // An empty retained payload clears this user's membership on the broker; the caller's
    // completion waits for the broker's acknowledgement.
    publish(MqttTopic::membership(m_appId, channel.channelId(), m_userId), {}, true, std::move(completion));
}

void MqttRtmClient::leaveQuietly(MqttRtmChannel& channel)
{
    // Any join still pending gets Failure here. Only a channel that was Joining or Joined, with
    // the client Online, causes broker traffic.
    bool wasIn = channel.state() != MqttRtmChannel::State::Out;
    channel.setState(MqttRtmChannel::State::Out);
    channel.members().clear();
    complete(channel.takeJoinCompletion(), RtmError::Failure);
    if (wasIn && m_phase == Phase::Online) {
        unsubscribeChannel(channel);
        publish(MqttTopic::membership(m_appId, channel.channelId(), m_userId), {}, true, {});
    }
}

void MqttRtmClient::subscribeChannel(const MqttRtmChannel& channel)
{
    m_connection->subscribe(MqttTopic::membershipFilter(m_appId, channel.channelId()));
    m_connection->subscribe(MqttTopic::channelMessageFilter(m_appId, channel.channelId()));
}

void MqttRtmClient::unsubscribeChannel(const MqttRtmChannel& channel)
{
    m_connection->unsubscribe(MqttTopic::membershipFilter(m_appId, channel.channelId()));
    m_connection->unsubscribe(MqttTopic::channelMessageFilter(m_appId, channel.channelId()));
}

void MqttRtmClient::sendChannelMessage(MqttRtmChannel& channel, const RtmMessage& message, RtmCompletion completion)
{
    if (channel.state() != MqttRtmChannel::State::Joined) {
        complete(std::move(completion), RtmError::NotInChannel);
        return;
    }
    if (m_phase != Phase::Online) {
        complete(std::move(completion), RtmError::Failure);
        return;
    }
    // The timestamp is the main clock's wall time times 1000, rounded; for example, 12.3456
    // becomes 12346. A null payload means the text was rejected by MqttEnvelope.
    auto payload = MqttEnvelope::message(message.text, std::llround(RunLoop::main().clock().wallTime() * 1000.0));
    if (!payload) {
        Log::write("messaging: a message must be UTF-8 text of at most "
            + std::to_string(MqttEnvelope::kMaxMessageBytes) + " bytes");
        complete(std::move(completion), RtmError::InvalidArgument);
        return;
    }
    // Channel messages are not retained, so a member who joins later does not receive earlier
    // messages.
    publish(MqttTopic::channelMessage(m_appId, channel.channelId(), m_userId), *payload, false, std::move(completion));
}

} // namespace platform
