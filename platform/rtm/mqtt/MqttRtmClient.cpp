#include "platform/rtm/mqtt/MqttRtmClient.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Uuid.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttRtmChannel.h"
#include "platform/rtm/mqtt/MqttTopic.h"

#include <cmath>
#include <utility>

namespace platform {

namespace {

// Like every client of the kit: a user id is 1 to 64 bytes.
bool isUsableId(const std::string& id) { return !id.empty() && id.size() <= 64; }

std::int64_t wallMillis() { return std::llround(RunLoop::main().clock().wallTime() * 1000.0); }

// How the network thread sorts what arrives: presences and memberships are
// the channel's state, and what this user sends itself (its markers) is its
// own; everything else is what participants send.
MqttConnection::ArrivalSorter sorterFor(std::string appId, std::string userId)
{
    return [appId = std::move(appId), userId = std::move(userId)](std::string_view text) {
        auto topic = MqttTopic::parse(text);
        if (!topic || topic->appId != appId)
            return MqttConnection::ArrivalKind::Message;
        switch (topic->kind) {
        case MqttTopic::Kind::Presence:
        case MqttTopic::Kind::Membership:
            return MqttConnection::ArrivalKind::State;
        case MqttTopic::Kind::PeerMessage:
            if (topic->recipientId == userId && topic->userId == userId)
                return MqttConnection::ArrivalKind::Own;
            break;
        case MqttTopic::Kind::ChannelMessage:
            break;
        }
        return MqttConnection::ArrivalKind::Message;
    };
}

} // namespace

MqttRtmClient::MqttRtmClient(
    BrokerAddress address, MqttConnectionSettings settings, std::string appId, std::weak_ptr<RtmClientDelegate> delegate)
    : m_address(std::move(address))
    , m_settings(settings)
    , m_appId(std::move(appId))
    , m_delegate(std::move(delegate))
{
}

MqttRtmClient::~MqttRtmClient()
{
    // Like a log-out: the others see this user leave its channels and go
    // offline. The connection closes on its own network thread, once the
    // broker has taken all that (or has been silent too long): this thread,
    // the main thread, does not wait for it.
    if (m_phase == Phase::Online)
        publishFarewell();
    if (m_connection)
        m_connection->close();
}

void MqttRtmClient::complete(RtmCompletion completion, int code)
{
    if (completion)
        dispatchMain([completion = std::move(completion), code] { completion(code); });
}

// --- log-in and log-out

void MqttRtmClient::login(const std::string& token, const std::string& userId, RtmCompletion completion)
{
    if (m_phase != Phase::LoggedOut) {
        complete(std::move(completion), RtmError::AlreadyLoggedIn);
        return;
    }
    // The broker's access rules match the log-in name against topic levels
    // as it stands, so a user id must be its own topic encoding.
    if (!isUsableId(userId) || !MqttTopic::isVerbatim(userId) || m_appId.empty()) {
        Log::write("messaging: cannot log in as \"" + userId + "\" to application \"" + m_appId
            + "\": the user id must be 1 to 64 letters, digits or -._~@ and the application id not empty");
        dispatchMain([weak = weak_from_this()] {
            if (auto client = weak.lock())
                client->tellDelegate(RtmConnectionState::Disconnected, RtmConnectionChangeReason::LoginFailure);
        });
        complete(std::move(completion), RtmError::InvalidArgument);
        return;
    }
    m_userId = userId;
    m_session = makeUuidString();
    m_phase = Phase::LoggingIn;
    m_loginCompletion = std::move(completion);
    Log::write("messaging: logging in as " + userId + " at " + m_address.host + ":" + std::to_string(m_address.port));
    MqttConnection::Credentials credentials { userId, token, "lesson-" + makeUuidString() };
    MqttConnection::Will will { MqttTopic::presence(m_appId, userId),
        MqttEnvelope::presence({ false, m_session }) };
    m_connection = MqttConnection::open(m_address, m_settings, credentials, will, sorterFor(m_appId, userId),
        std::weak_ptr<MqttConnection::Listener>(weak_from_this()));
}

void MqttRtmClient::logout(RtmCompletion completion)
{
    if (m_phase != Phase::Online && m_phase != Phase::Reconnecting) {
        complete(std::move(completion), RtmError::NotLoggedIn);
        return;
    }
    if (m_phase == Phase::Online)
        publishFarewell();
    // What is in flight is still acknowledged: the connection closes only after it.
    for (const auto& [channelId, channel] : m_channels) {
        complete(channel->takeJoinCompletion(), RtmError::Failure);
        channel->setState(MqttRtmChannel::State::Out);
        channel->members().clear();
    }
    m_syncWaiters.clear();
    m_phase = Phase::LoggingOut;
    m_logoutCompletion = std::move(completion);
    m_connection->close();
}

void MqttRtmClient::abandonConnection()
{
    if (!m_connection)
        return;
    m_connection->abandon();
    m_connection.reset();
    failPending();
    for (const auto& [channelId, channel] : m_channels) {
        channel->setState(MqttRtmChannel::State::Out);
        channel->members().clear();
    }
    m_presence.clear();
    m_phase = Phase::LoggedOut;
    complete(std::exchange(m_loginCompletion, {}), RtmError::Failure);
}

void MqttRtmClient::publishFarewell()
{
    for (const auto& [channelId, channel] : m_channels) {
        if (channel->state() != MqttRtmChannel::State::Out)
            publish(MqttTopic::membership(m_appId, channelId, m_userId), {}, true, {});
    }
    publish(MqttTopic::presence(m_appId, m_userId), MqttEnvelope::presence({ false, m_session }), true, {});
}

// --- the connection's events

void MqttRtmClient::connectionOpened(MqttConnection& connection, bool reconnected)
{
    if (!isCurrent(connection))
        return;
    if (m_phase == Phase::LoggingIn && !reconnected) {
        establish();
        // The log-in's own deadline (the connection's) bounds this wait.
        whenSynced([this] { loginCompleted(); }, {});
    } else if (m_phase == Phase::Reconnecting) {
        // The subscriptions made again bring every retained presence and
        // membership: whoever they no longer name left while this client was
        // away. A member the broker forgot in a restart counts as gone until
        // its own client is back and says it is in again.
        m_unconfirmedPresence.clear();
        for (const auto& [userId, session] : m_presence)
            m_unconfirmedPresence.insert(userId);
        m_unconfirmedMembers.clear();
        establish();
        for (const auto& [channelId, channel] : m_channels) {
            if (channel->state() == MqttRtmChannel::State::Joining)
                startJoin(*channel);
            if (channel->state() != MqttRtmChannel::State::Joined)
                continue;
            auto& unconfirmed = m_unconfirmedMembers[channelId];
            for (const auto& [userId, session] : channel->members())
                unconfirmed.insert(userId);
            subscribeChannel(*channel);
            publish(MqttTopic::membership(m_appId, channelId, m_userId), MqttEnvelope::membership(m_session), true, {});
        }
        Log::write("messaging: back on the broker as " + m_userId + "; catching up");
        whenSynced(
            [this] {
                forgetUnconfirmed();
                resumed();
            },
            [this] { resumeLate(); });
    }
}

void MqttRtmClient::resumeLate()
{
    if (m_phase != Phase::Reconnecting || !m_connection)
        return;
    // Whatever held the state up, a fresh connection brings it all again.
    Log::write("messaging: the broker did not hand over the lesson's state in time; connecting again");
    m_syncWaiters.clear();
    m_connection->reconnect();
}

void MqttRtmClient::establish()
{
    // A clean session starts with no subscriptions; and the broker may have
    // restarted without the retained presence.
    m_connection->subscribe(MqttTopic::presenceFilter(m_appId));
    m_connection->subscribe(MqttTopic::peerInboxFilter(m_appId, m_userId));
    m_connection->subscribe(MqttTopic::ownMembershipsFilter(m_appId, m_userId));
    publish(MqttTopic::presence(m_appId, m_userId), MqttEnvelope::presence({ true, m_session }), true, {});
}

void MqttRtmClient::loginCompleted()
{
    if (m_phase != Phase::LoggingIn)
        return;
    m_phase = Phase::Online;
    m_connection->markReady();
    Log::write("messaging: logged in as " + m_userId);
    tellDelegate(RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess);
    complete(std::exchange(m_loginCompletion, {}), RtmError::Ok);
}

void MqttRtmClient::forgetUnconfirmed()
{
    if (m_phase != Phase::Reconnecting)
        return;
    auto users = std::exchange(m_unconfirmedPresence, {});
    auto members = std::exchange(m_unconfirmedMembers, {});
    for (const auto& [channelId, userIds] : members) {
        auto channel = joinedOrJoining(channelId);
        if (!channel || channel->state() != MqttRtmChannel::State::Joined)
            continue;
        for (const auto& userId : userIds) {
            if (channel->members().erase(userId) == 0)
                continue;
            if (auto delegate = channel->delegate())
                delegate->memberLeft(*channel, RtmMember { userId, channelId });
        }
    }
    for (const auto& userId : users) {
        auto known = m_presence.find(userId);
        if (known == m_presence.end())
            continue;
        auto session = known->second;
        m_presence.erase(known);
        membersLost(userId, session);
    }
}

void MqttRtmClient::resumed()
{
    if (m_phase != Phase::Reconnecting)
        return;
    m_phase = Phase::Online;
    Log::write("messaging: connected again as " + m_userId);
    tellDelegate(RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess);
}

void MqttRtmClient::connectionFailed(MqttConnection& connection, int errorCode, RtmConnectionChangeReason reason,
    const std::string& detail)
{
    if (!isCurrent(connection))
        return;
    Log::write("messaging: " + detail);
    if (m_phase == Phase::LoggingIn)
        failLogin(errorCode, reason);
    else
        endSession(RtmConnectionState::Aborted, reason);
}

void MqttRtmClient::failLogin(int errorCode, RtmConnectionChangeReason reason)
{
    auto completion = std::exchange(m_loginCompletion, {});
    endSession(RtmConnectionState::Disconnected, reason);
    complete(std::move(completion), errorCode);
}

void MqttRtmClient::connectionInterrupted(MqttConnection& connection)
{
    if (!isCurrent(connection))
        return;
    if (m_phase == Phase::LoggingIn) {
        // The broker had taken the log-in, but the client had not caught up
        // with it yet: the log-in fails openly, for the caller to try again.
        Log::write("messaging: lost the broker at " + m_address.host + ":" + std::to_string(m_address.port)
            + " while logging in");
        failLogin(RtmError::ServiceUnreachable, RtmConnectionChangeReason::LoginFailure);
        return;
    }
    if (m_phase == Phase::Reconnecting) {
        // A return in progress starts over once connected again: its marker is lost.
        m_syncWaiters.clear();
        return;
    }
    if (m_phase != Phase::Online)
        return;
    Log::write("messaging: lost the broker; trying again");
    m_phase = Phase::Reconnecting;
    // A join in progress is made again once the broker is back.
    failPending(KeepJoins::Yes);
    tellDelegate(RtmConnectionState::Reconnecting, RtmConnectionChangeReason::Interrupted);
}

void MqttRtmClient::connectionClosed(MqttConnection& connection)
{
    if (!isCurrent(connection) || m_phase != Phase::LoggingOut)
        return;
    auto completion = std::exchange(m_logoutCompletion, {});
    endSession(RtmConnectionState::Disconnected, RtmConnectionChangeReason::Logout);
    complete(std::move(completion), RtmError::Ok);
}

void MqttRtmClient::publishAcknowledged(MqttConnection& connection, int messageId)
{
    if (!isCurrent(connection))
        return;
    auto found = m_awaitingAcknowledgement.find(messageId);
    if (found == m_awaitingAcknowledgement.end())
        return;
    auto completion = std::move(found->second);
    m_awaitingAcknowledgement.erase(found);
    if (completion)
        completion(RtmError::Ok);
}

void MqttRtmClient::endSession(RtmConnectionState state, RtmConnectionChangeReason reason)
{
    failPending();
    for (const auto& [channelId, channel] : m_channels) {
        channel->setState(MqttRtmChannel::State::Out);
        channel->members().clear();
    }
    m_presence.clear();
    m_phase = Phase::LoggedOut;
    if (auto connection = std::exchange(m_connection, {}))
        connection->close();
    tellDelegate(state, reason);
}

void MqttRtmClient::failPending(KeepJoins keepJoins)
{
    // The acknowledgements of a dropped connection never come.
    auto waiting = std::exchange(m_awaitingAcknowledgement, {});
    for (auto& [messageId, completion] : waiting)
        complete(std::move(completion), RtmError::Failure);
    m_syncWaiters.clear();
    if (keepJoins == KeepJoins::Yes)
        return;
    for (const auto& [channelId, channel] : m_channels) {
        if (channel->state() == MqttRtmChannel::State::Joining) {
            channel->setState(MqttRtmChannel::State::Out);
            channel->members().clear();
            complete(channel->takeJoinCompletion(), RtmError::Failure);
        }
    }
}

void MqttRtmClient::tellDelegate(RtmConnectionState state, RtmConnectionChangeReason reason)
{
    if (auto delegate = m_delegate.lock())
        delegate->connectionStateChanged(*this, state, reason);
}

// --- publishing

void MqttRtmClient::publish(const std::string& topic, const std::string& payload, bool retain, RtmCompletion completion)
{
    auto messageId = m_connection ? m_connection->publish(topic, payload, retain) : std::nullopt;
    if (!messageId) {
        complete(std::move(completion), RtmError::Failure);
        return;
    }
    if (completion)
        m_awaitingAcknowledgement[*messageId] = std::move(completion);
}

void MqttRtmClient::whenSynced(std::function<void()> then, std::function<void()> late)
{
    auto marker = ++m_nextSyncMarker;
    std::shared_ptr<Timer> deadline;
    if (late) {
        deadline = Timer::scheduled<MqttRtmClient>(m_settings.syncTimeoutSeconds, false, weak_from_this(),
            [marker, late = std::move(late)](MqttRtmClient& client, Timer&) {
                if (client.m_syncWaiters.erase(marker) > 0)
                    late();
            });
    }
    m_syncWaiters[marker] = SyncWaiter { std::move(then), std::move(deadline) };
    publish(MqttTopic::peerMessage(m_appId, m_userId, m_userId), MqttEnvelope::sync(marker), false, {});
}

// --- peer messages

void MqttRtmClient::sendMessageToPeer(
    const RtmMessage& message, const std::string& peerId, const RtmSendMessageOptions&, RtmCompletion completion)
{
    // Offline and history delivery are not kept: only a peer online now gets it.
    if (m_phase != Phase::Online) {
        complete(std::move(completion), m_phase == Phase::Reconnecting ? RtmError::Failure : RtmError::NotLoggedIn);
        return;
    }
    auto payload = MqttEnvelope::message(message.text, wallMillis());
    if (!isUsableId(peerId) || !payload) {
        Log::write(payload ? "messaging: cannot send to an unusable user id"
                           : "messaging: a message must be UTF-8 text of at most "
                    + std::to_string(MqttEnvelope::kMaxMessageBytes) + " bytes");
        complete(std::move(completion), RtmError::InvalidArgument);
        return;
    }
    if (peerId != m_userId && !m_presence.contains(peerId)) {
        complete(std::move(completion), RtmError::PeerUnreachable);
        return;
    }
    publish(MqttTopic::peerMessage(m_appId, peerId, m_userId), *payload, false, std::move(completion));
}

} // namespace platform
