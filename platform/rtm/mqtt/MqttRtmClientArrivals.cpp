#include "platform/rtm/mqtt/MqttRtmClient.h"

#include "platform/foundation/Log.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttRtmChannel.h"
#include "platform/rtm/mqtt/MqttTopic.h"

namespace platform {

namespace {

// Topics come from outside: the log shows a bounded piece of one.
std::string topicForLog(const std::string& topic)
{
    constexpr std::size_t longest = 160;
    return topic.size() <= longest ? topic : topic.substr(0, longest) + "...";
}

void dropArrival(const std::string& why) { Log::write("messaging: dropped " + why); }

} // namespace

void MqttRtmClient::messageArrived(MqttConnection& connection, const std::string& topicText, const std::string& payload,
    bool retained)
{
    if (!isCurrent(connection) || m_phase == Phase::LoggedOut || m_phase == Phase::LoggingOut)
        return;
    auto topic = MqttTopic::parse(topicText);
    if (!topic || topic->appId != m_appId) {
        dropArrival("a message on a topic outside the scheme: " + topicForLog(topicText));
        return;
    }
    switch (topic->kind) {
    case MqttTopic::Kind::Presence:
        presenceArrived(topic->userId, payload, retained);
        break;
    case MqttTopic::Kind::Membership:
        membershipArrived(*topic, payload);
        break;
    case MqttTopic::Kind::ChannelMessage:
        channelMessageArrived(*topic, payload);
        break;
    case MqttTopic::Kind::PeerMessage:
        peerMessageArrived(*topic, payload);
        break;
    }
}

// --- presence

void MqttRtmClient::presenceArrived(const std::string& userId, const std::string& payload, bool retained)
{
    auto presence = payload.empty() ? std::nullopt : MqttEnvelope::parsePresence(payload);
    if (!payload.empty() && !presence) {
        dropArrival("an unreadable presence of " + userId);
        return;
    }
    if (userId == m_userId) {
        ownPresenceArrived(payload, retained);
        return;
    }
    auto known = m_presence.find(userId);
    if (presence && presence->online) {
        m_unconfirmedPresence.erase(userId);
        if (known != m_presence.end() && known->second == presence->session)
            return;
        // A new session: whatever the user's earlier one was in, it has left.
        if (known != m_presence.end())
            membersLost(userId, known->second);
        m_presence[userId] = presence->session;
        return;
    }
    // Offline (or cleared). A will of an earlier session that arrives after
    // the user came back changes nothing.
    if (known == m_presence.end() || (presence && presence->session != known->second))
        return;
    auto session = known->second;
    m_presence.erase(known);
    membersLost(userId, session);
}

void MqttRtmClient::ownPresenceArrived(const std::string& payload, bool retained)
{
    // What an earlier session left is replaced by this one's own presence,
    // which the broker delivers right after it.
    if (retained || m_phase == Phase::LoggingIn)
        return;
    auto presence = MqttEnvelope::parsePresence(payload);
    if (presence && presence->online && presence->session != m_session) {
        // The same user logged in elsewhere: one session per user.
        Log::write("messaging: " + m_userId + " logged in elsewhere; this session ends");
        endSession(RtmConnectionState::Aborted, RtmConnectionChangeReason::RemoteLogin);
        return;
    }
    if (!presence || !presence->online) {
        // A late will (of a connection that ended, possibly after this one
        // announced itself) overwrote the retained presence: put it right.
        // Whoever heard the will has dropped this user from every channel and
        // takes a membership only while its session is online, so each one
        // is said again after the presence.
        publish(MqttTopic::presence(m_appId, m_userId), MqttEnvelope::presence({ true, m_session }), true, {});
        for (const auto& [channelId, channel] : m_channels) {
            if (channel->state() != MqttRtmChannel::State::Out)
                publish(MqttTopic::membership(m_appId, channelId, m_userId), MqttEnvelope::membership(m_session), true, {});
        }
    }
}

void MqttRtmClient::membersLost(const std::string& userId, const std::string& session)
{
    auto channels = m_channels;
    for (const auto& [channelId, channel] : channels) {
        auto& members = channel->members();
        auto member = members.find(userId);
        if (member == members.end() || member->second != session)
            continue;
        members.erase(member);
        if (channel->state() != MqttRtmChannel::State::Joined)
            continue;
        if (auto delegate = channel->delegate())
            delegate->memberLeft(*channel, RtmMember { userId, channelId });
    }
}

// --- channels

std::shared_ptr<MqttRtmChannel> MqttRtmClient::joinedOrJoining(const std::string& channelId) const
{
    auto found = m_channels.find(channelId);
    if (found == m_channels.end() || found->second->state() == MqttRtmChannel::State::Out)
        return nullptr;
    return found->second;
}

void MqttRtmClient::membershipArrived(const MqttTopic& topic, const std::string& payload)
{
    auto session = payload.empty() ? std::nullopt : MqttEnvelope::parseMembership(payload);
    if (!payload.empty() && !session) {
        dropArrival("an unreadable membership of " + topic.userId + " in channel " + topic.channelId);
        return;
    }
    if (topic.userId == m_userId) {
        // Left behind by an earlier session of this user that dropped, or by
        // a leave while the broker was away: cleared.
        if (session && (*session != m_session || !joinedOrJoining(topic.channelId)))
            publish(MqttTopic::membership(m_appId, topic.channelId, m_userId), {}, true, {});
        return;
    }
    auto channel = joinedOrJoining(topic.channelId);
    if (!channel)
        return;
    auto& members = channel->members();
    auto known = members.find(topic.userId);
    if (!session) {
        if (known == members.end())
            return;
        members.erase(known);
        if (channel->state() == MqttRtmChannel::State::Joined) {
            if (auto delegate = channel->delegate())
                delegate->memberLeft(*channel, RtmMember { topic.userId, topic.channelId });
        }
        return;
    }
    // The membership of a session that is not online was left by a
    // connection that dropped: nobody is there.
    auto online = m_presence.find(topic.userId);
    if (online == m_presence.end() || online->second != *session)
        return;
    if (auto unconfirmed = m_unconfirmedMembers.find(topic.channelId); unconfirmed != m_unconfirmedMembers.end())
        unconfirmed->second.erase(topic.userId);
    if (known != members.end() && known->second == *session)
        return;
    members[topic.userId] = *session;
    // Those already there while this client joins are not news; once it is
    // in, anyone new is, also when a reconnection brings the news retained.
    if (channel->state() == MqttRtmChannel::State::Joined) {
        if (auto delegate = channel->delegate())
            delegate->memberJoined(*channel, RtmMember { topic.userId, topic.channelId });
    }
}

void MqttRtmClient::channelMessageArrived(const MqttTopic& topic, const std::string& payload)
{
    // The sender gets no echo of its own message.
    if (topic.userId == m_userId)
        return;
    auto channel = joinedOrJoining(topic.channelId);
    if (!channel || channel->state() != MqttRtmChannel::State::Joined)
        return;
    if (!channel->members().contains(topic.userId)) {
        dropArrival("a message in channel " + topic.channelId + " from " + topic.userId + ", who is not a member");
        return;
    }
    std::string why;
    auto message = MqttEnvelope::parseMessage(payload, why);
    if (!message) {
        dropArrival("a message in channel " + topic.channelId + " from " + topic.userId + ": " + why);
        return;
    }
    if (auto delegate = channel->delegate())
        delegate->messageReceived(*channel, RtmMessage { message->text }, RtmMember { topic.userId, topic.channelId });
}

// --- peer messages

void MqttRtmClient::peerMessageArrived(const MqttTopic& topic, const std::string& payload)
{
    if (topic.recipientId != m_userId) {
        dropArrival("a peer message for " + topic.recipientId + " from " + topic.userId);
        return;
    }
    if (topic.userId == m_userId) {
        if (auto marker = MqttEnvelope::parseSync(payload)) {
            auto waiter = m_syncWaiters.find(*marker);
            if (waiter != m_syncWaiters.end()) {
                auto then = std::move(waiter->second.then);
                m_syncWaiters.erase(waiter);
                then();
            }
            return;
        }
    }
    std::string why;
    auto message = MqttEnvelope::parseMessage(payload, why);
    if (!message) {
        dropArrival("a peer message from " + topic.userId + ": " + why);
        return;
    }
    if (auto delegate = m_delegate.lock())
        delegate->messageReceivedFromPeer(*this, RtmMessage { message->text }, topic.userId);
}

} // namespace platform
