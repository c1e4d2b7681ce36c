/*
 * Implements the in-process service. Sessions are keyed by (app id, user id), and each channel's
 * member list is keyed by (app id, channel id). Every operation checks its preconditions and any
 * scripted failure, then updates those maps and records sent messages. Its completion and any
 * events go through schedule, so they all run after the same delay, in call order. Each client
 * carries a session number and each channel a membership number, both taken from one counter.
 * Events capture that number when they are scheduled and are dropped if it has changed by delivery
 * time, so a later log-out, log-in or rejoin cancels stale events.
 */
#include "platform/rtm/SimulatedMessagingService.h"

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtm/SimulatedRtmChannel.h"
#include "platform/rtm/SimulatedRtmClient.h"

#include <algorithm>

namespace platform {

namespace {

// The kit refuses user ids it could not address: empty or longer than 64 bytes.
bool isUsableUserId(const std::string& userId) { return !userId.empty() && userId.size() <= 64; }

} // namespace

std::shared_ptr<SimulatedMessagingService> SimulatedMessagingService::shared()
{
    // A reset can replace this instance, and clients hold it only weakly, which is why
    // completeWithoutService exists.
    return ProcessWide<SimulatedMessagingService>::instance("platform.rtm.simulated");
}

void SimulatedMessagingService::completeWithoutService(RtmCompletion completion)
{
    // This uses the main queue directly instead of schedule, because the delay is read from a live
    // service and there is none here.
    if (completion)
        dispatchMain([completion = std::move(completion)] { completion(RtmError::Failure); });
}

std::shared_ptr<RtmClient> SimulatedMessagingService::createClient(
    const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate)
{
    // The client holds the service weakly, so it never keeps a reset service alive.
    return std::make_shared<SimulatedRtmClient>(weak_from_this(), appId, std::move(delegate));
}

void SimulatedMessagingService::setResultCode(Operation operation, int code, const std::string& userId)
{
    // A code of 0 only erases the exact entry. For example, after setResultCode(Login, 4) and then
    // setResultCode(Login, 0, "bob"), bob still fails with 4 through the entry that applies to
    // every user.
    if (code == RtmError::Ok)
        m_failures.erase({ operation, userId });
    else
        m_failures[{ operation, userId }] = code;
}

bool SimulatedMessagingService::isOnline(const std::string& appId, const std::string& userId) const
{
    // Sessions are keyed by app id as well, so the same user id in two apps is two independent
    // sessions.
    return m_sessions.contains({ appId, userId });
}

std::vector<std::string> SimulatedMessagingService::channelMembers(
    const std::string& appId, const std::string& channelId) const
{
    std::vector<std::string> ids;
    // An unknown channel gives an empty list. The order is joining order because join appends
    // members.
    if (auto found = m_members.find({ appId, channelId }); found != m_members.end()) {
        for (const auto& member : found->second)
            ids.push_back(member.userId);
    }
    return ids;
}

std::optional<std::string> SimulatedMessagingService::sessionToken(
    const std::string& appId, const std::string& userId) const
{
    if (auto found = m_sessions.find({ appId, userId }); found != m_sessions.end())
        return found->second.token;
    return std::nullopt;
}

// --- sessions

void SimulatedMessagingService::login(
    SimulatedRtmClient& client, const std::string& token, const std::string& userId, RtmCompletion completion)
{
    int code = RtmError::Ok;
    // The checks run in a fixed order: an unusable id wins over AlreadyLoggedIn, and both win over
    // a scripted failure.
    if (!isUsableUserId(userId))
        code = RtmError::InvalidArgument;
    else if (client.isLoggedIn())
        code = RtmError::AlreadyLoggedIn;
    else if (auto failure = failureFor(Operation::Login, userId))
        code = *failure;
    if (code != RtmError::Ok) {
        // The delegate hears Disconnected/LoginFailure before the completion runs, since both are
        // scheduled with the same delay in call order.
        tellClient(client, [](SimulatedRtmClient& target) {
            if (auto delegate = target.delegate())
                delegate->connectionStateChanged(
                    target, RtmConnectionState::Disconnected, RtmConnectionChangeReason::LoginFailure);
        });
        complete(std::move(completion), code);
        return;
    }

    // One session per user id: a second log-in ends the first one.
    if (auto existing = m_sessions.find({ client.appId(), userId }); existing != m_sessions.end()) {
        // If the earlier client is alive, it is aborted with RemoteLogin, which also takes it out
        // of its joined channels and erases its entry. If it is dead, only its stale entry goes.
        if (auto previous = existing->second.client.lock())
            endSession(*previous, RtmConnectionState::Aborted, RtmConnectionChangeReason::RemoteLogin);
        else
            m_sessions.erase(existing);
    }
    // The pre-increment means session numbers start at 1. Zero is kept to mean logged out, which
    // endSession sets.
    client.setSession(++m_nextSession, userId);
    // The raw pointer lets clientReleased tell this client's entry apart from a later session of
    // the same user made by another client.
    m_sessions[{ client.appId(), userId }] = Session { client.weak_from_this(), &client, token };
    tellClient(client, [](SimulatedRtmClient& target) {
        if (auto delegate = target.delegate())
            delegate->connectionStateChanged(
                target, RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess);
    });
    complete(std::move(completion), RtmError::Ok);
}

void SimulatedMessagingService::logout(SimulatedRtmClient& client, RtmCompletion completion)
{
    // Not being logged in is reported before any scripted failure is consulted.
    if (!client.isLoggedIn()) {
        complete(std::move(completion), RtmError::NotLoggedIn);
        return;
    }
    if (auto failure = failureFor(Operation::Logout, client.userId())) {
        complete(std::move(completion), *failure);
        return;
    }
    endSession(client, RtmConnectionState::Disconnected, RtmConnectionChangeReason::Logout);
    complete(std::move(completion), RtmError::Ok);
}

void SimulatedMessagingService::endSession(
    SimulatedRtmClient& client, RtmConnectionState state, RtmConnectionChangeReason reason)
{
    // Joined channels are left first, so their other members hear memberLeft before the session
    // disappears.
    for (const auto& [channelId, channel] : client.channels()) {
        if (channel->isJoined())
            removeMember(*channel);
    }
    m_sessions.erase({ client.appId(), client.userId() });
    // The session is cleared before tellClient, so the state event is tagged with session 0.
    // Pending events from the ended session are dropped, while this one still arrives unless the
    // client logs in again first.
    client.setSession(0, {});
    tellClient(client, [state, reason](SimulatedRtmClient& target) {
        if (auto delegate = target.delegate())
            delegate->connectionStateChanged(target, state, reason);
    });
}

void SimulatedMessagingService::interruptSession(const std::string& appId, const std::string& userId)
{
    auto found = m_sessions.find({ appId, userId });
    // An unknown user or a dead client does nothing. Interrupting only notifies the client and
    // leaves the session entry in place.
    auto client = found == m_sessions.end() ? nullptr : found->second.client.lock();
    if (!client)
        return;
    tellClient(*client, [](SimulatedRtmClient& target) {
        if (auto delegate = target.delegate())
            delegate->connectionStateChanged(target, RtmConnectionState::Reconnecting, RtmConnectionChangeReason::Interrupted);
    });
}

void SimulatedMessagingService::resumeSession(const std::string& appId, const std::string& userId, bool accepted)
{
    auto found = m_sessions.find({ appId, userId });
    auto client = found == m_sessions.end() ? nullptr : found->second.client.lock();
    if (!client)
        return;
    if (!accepted) {
        // A refused resume ends the session the same way an aborted one ends: the client leaves
        // its channels and its entry is erased.
        endSession(*client, RtmConnectionState::Aborted, RtmConnectionChangeReason::LoginFailure);
        return;
    }
    tellClient(*client, [](SimulatedRtmClient& target) {
        if (auto delegate = target.delegate())
            delegate->connectionStateChanged(target, RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess);
    });
}

void SimulatedMessagingService::clientReleased(SimulatedRtmClient& client)
{
    // A client that is not logged in has no session or memberships to clean up.
    if (!client.isLoggedIn())
        return;
    for (const auto& [channelId, channel] : client.channels()) {
        if (channel->isJoined())
            removeMember(*channel);
    }
    auto found = m_sessions.find({ client.appId(), client.userId() });
    // The entry is erased only if it still belongs to this client, so a newer log-in of the same
    // user survives.
    if (found != m_sessions.end() && found->second.identity == &client)
        m_sessions.erase(found);
}

// --- peer messages

void SimulatedMessagingService::sendMessageToPeer(SimulatedRtmClient& client, const RtmMessage& message,
    const std::string& peerId, const RtmSendMessageOptions& options, RtmCompletion completion)
{
    // The record is built first so that every attempt lands in sentMessages, failures included,
    // with the result that was decided.
    SentMessage sent { client.appId(), client.userId(), false, peerId, message.text, options, RtmError::Ok };
    if (!client.isLoggedIn())
        sent.result = RtmError::NotLoggedIn;
    else if (auto failure = failureFor(Operation::SendPeerMessage, client.userId()))
        sent.result = *failure;
    else if (!isUsableUserId(peerId))
        sent.result = RtmError::InvalidArgument;

    std::shared_ptr<SimulatedRtmClient> peer;
    // The options are recorded but never change delivery.
    if (sent.result == RtmError::Ok) {
        // Offline and history delivery are not kept: only a peer online now gets it.
        if (auto found = m_sessions.find({ client.appId(), peerId }); found != m_sessions.end())
            peer = found->second.client.lock();
        // A peer that is not online, or whose client object is gone, gives PeerUnreachable.
        if (!peer)
            sent.result = RtmError::PeerUnreachable;
    }
    m_sentMessages.push_back(sent);
    if (peer) {
        // The receiver sees the sender's logged-in user id as it was at send time.
        tellClient(*peer, [message, senderId = client.userId()](SimulatedRtmClient& target) {
            if (auto delegate = target.delegate())
                delegate->messageReceivedFromPeer(target, message, senderId);
        });
    }
    complete(std::move(completion), sent.result);
}

// --- channels

void SimulatedMessagingService::join(SimulatedRtmChannel& channel, RtmCompletion completion)
{
    auto client = channel.client();
    int code = RtmError::Ok;
    // A channel whose client is gone, or whose client is logged out, gives NotLoggedIn.
    if (!client || !client->isLoggedIn())
        code = RtmError::NotLoggedIn;
    else if (channel.isJoined())
        code = RtmError::AlreadyJoined;
    else if (auto failure = failureFor(Operation::JoinChannel, client->userId()))
        code = *failure;
    if (code != RtmError::Ok) {
        complete(std::move(completion), code);
        return;
    }
    // Each join gets a fresh nonzero membership number, so events scheduled for an earlier
    // membership of this channel object are dropped.
    channel.setMembership(++m_nextSession);
    RtmMember joined { client->userId(), channel.channelId() };
    // Others are told before the joiner is added to the list, so the joiner never hears about its
    // own arrival.
    tellOtherMembers(channel, channel.appId(), channel.channelId(), [joined](SimulatedRtmChannel& target) {
        if (auto delegate = target.delegate())
            delegate->memberJoined(target, joined);
    });
    m_members[{ channel.appId(), channel.channelId() }].push_back(
        Member { client->userId(), channel.weak_from_this(), &channel });
    complete(std::move(completion), RtmError::Ok);
}

void SimulatedMessagingService::leave(SimulatedRtmChannel& channel, RtmCompletion completion)
{
    if (!channel.isJoined()) {
        complete(std::move(completion), RtmError::NotInChannel);
        return;
    }
    auto client = channel.client();
    // If the channel's client is gone, the lookup uses an empty user id, so only a failure set for
    // every user applies.
    if (auto failure = failureFor(Operation::LeaveChannel, client ? client->userId() : std::string())) {
        complete(std::move(completion), *failure);
        return;
    }
    removeMember(channel);
    complete(std::move(completion), RtmError::Ok);
}

void SimulatedMessagingService::channelReleased(SimulatedRtmChannel& channel) { removeMember(channel); }

void SimulatedMessagingService::removeMember(SimulatedRtmChannel& channel)
{
    auto found = m_members.find({ channel.appId(), channel.channelId() });
    // Membership is reset before the lookup, so the channel counts as not joined even when no
    // member record is found.
    channel.setMembership(0);
    if (found == m_members.end())
        return;
    auto& members = found->second;
    // The entry is matched by object address, so only this channel object's entry is removed.
    auto member = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.identity == &channel; });
    if (member == members.end())
        return;
    RtmMember left { member->userId, channel.channelId() };
    members.erase(member);
    tellOtherMembers(channel, channel.appId(), channel.channelId(), [left](SimulatedRtmChannel& target) {
        if (auto delegate = target.delegate())
            delegate->memberLeft(target, left);
    });
    // A channel's entry is removed once it has no members left, so lookups see the channel as
    // gone.
    if (members.empty())
        m_members.erase(found);
}

void SimulatedMessagingService::sendChannelMessage(
    SimulatedRtmChannel& channel, const RtmMessage& message, RtmCompletion completion)
{
    auto client = channel.client();
    // The sender id is empty when the channel's client no longer exists.
    std::string senderId = client ? client->userId() : std::string();
    SentMessage sent { channel.appId(), senderId, true, channel.channelId(), message.text, {}, RtmError::Ok };
    if (!channel.isJoined())
        sent.result = RtmError::NotInChannel;
    else if (auto failure = failureFor(Operation::SendChannelMessage, senderId))
        sent.result = *failure;
    // Messages are recorded whether or not they are sent, just as with peer messages.
    m_sentMessages.push_back(sent);
    if (sent.result == RtmError::Ok) {
        RtmMember sender { senderId, channel.channelId() };
        tellOtherMembers(channel, channel.appId(), channel.channelId(), [message, sender](SimulatedRtmChannel& target) {
            if (auto delegate = target.delegate())
                delegate->messageReceived(target, message, sender);
        });
    }
    complete(std::move(completion), sent.result);
}

// --- delivery

void SimulatedMessagingService::schedule(std::function<void()> task) { dispatchAfter(m_deliveryDelay, std::move(task)); }

// A null completion schedules nothing.
void SimulatedMessagingService::complete(RtmCompletion completion, int code)
{
    if (completion)
        schedule([completion = std::move(completion), code] { completion(code); });
}

std::optional<int> SimulatedMessagingService::failureFor(Operation operation, const std::string& userId) const
{
    // An entry for the user wins over an entry for every user. For example, with Login set to 5
    // for "bob" and 4 for everyone, bob gets 5 and others get 4.
    if (auto found = m_failures.find({ operation, userId }); found != m_failures.end())
        return found->second;
    if (auto found = m_failures.find({ operation, std::string() }); found != m_failures.end())
        return found->second;
    return std::nullopt;
}

void SimulatedMessagingService::tellClient(SimulatedRtmClient& client, std::function<void(SimulatedRtmClient&)> event)
{
    // An event belongs to the session it happened in; if the client has
    // logged out or in again by the time it arrives, it is dropped.
    schedule([weak = client.weak_from_this(), session = client.session(), event = std::move(event)] {
        // For example, an event scheduled while the client is in session 3 is dropped if the
        // client has since logged out (session 0) or logged in again (say, session 5).
        auto target = weak.lock();
        if (target && target->session() == session)
            event(*target);
    });
}

void SimulatedMessagingService::tellOtherMembers(const SimulatedRtmChannel& except, const std::string& appId,
    const std::string& channelId, std::function<void(SimulatedRtmChannel&)> event)
{
    auto found = m_members.find({ appId, channelId });
    if (found == m_members.end())
        return;
    for (const auto& member : found->second) {
        // The acting channel itself is skipped, which is what gives channel messages no echo.
        if (member.identity == &except)
            continue;
        auto target = member.channel.lock();
        if (!target)
            continue;
        // The receiver's membership is captured now, so if it leaves, or leaves and rejoins,
        // before delivery, the event is dropped. Each task gets its own copy of the event.
        schedule([weak = member.channel, membership = target->membership(), event] {
            auto receiver = weak.lock();
            if (receiver && receiver->membership() == membership)
                event(*receiver);
        });
    }
}

} // namespace platform
