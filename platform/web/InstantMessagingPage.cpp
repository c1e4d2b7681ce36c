/*
 * Bridges the page's script functions to a messaging client. callFunction checks a call and
 * dispatches it; login creates the client and, on success, joins the user's groups, and the page
 * reports Connected once every join has settled. Each completion captures the session counter,
 * which dropSession bumps, so answers from an abandoned log-in are ignored. The client and channel
 * delegate callbacks feed connection changes and received commands back in. Every status and
 * command leaves through the content controller's two script message handlers and is dropped when
 * the controller is gone.
 */
#include "platform/web/InstantMessagingPage.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebIMGroupDirectory.h"

#include <cmath>

namespace platform {

namespace {

// Wall-clock seconds are scaled to whole milliseconds and rounded to nearest: 12.3456 s gives
// 12346.
std::int64_t nowMillis() { return std::llround(RunLoop::main().clock().wallTime() * 1000.0); }

} // namespace

std::shared_ptr<InstantMessagingPage> InstantMessagingPage::create(std::weak_ptr<UserContentController> controller)
{
    return std::shared_ptr<InstantMessagingPage>(new InstantMessagingPage(std::move(controller)));
}

InstantMessagingPage::InstantMessagingPage(std::weak_ptr<UserContentController> controller)
    : m_controller(std::move(controller))
{
}

std::optional<std::string> InstantMessagingPage::callFunction(
    const std::string& name, const std::vector<std::string>& arguments)
{
    struct Function {
        const char* name;
        std::size_t arity;
    };
    // Each function the page defines, with the exact number of arguments it takes; every call is
    // checked against this table before it runs.
    static constexpr Function functions[] = {
        { "myMethdLogin", 3 },
        { "myMethdSendHXWebIMCMDMessage", 3 },
        { "myMethdSendHXWebIMCMDSingleMessage", 3 },
        { "myMethdLogOut", 0 },
    };
    const Function* function = nullptr;
    for (const auto& candidate : functions) {
        if (name == candidate.name)
            function = &candidate;
    }
    // Errors come back as text in the style of script exceptions; nullopt means the call ran.
    if (!function)
        return "ReferenceError: the page defines no function \"" + name + "\"";
    if (arguments.size() != function->arity) {
        // For example, myMethdLogOut called with one argument returns "TypeError: myMethdLogOut
        // takes 0 arguments, not 1".
        return "TypeError: " + name + " takes " + std::to_string(function->arity) + " arguments, not "
            + std::to_string(arguments.size());
    }

    // Name and arity were checked above, so the last branch is reached only for myMethdLogOut.
    if (name == "myMethdLogin")
        login(arguments[0], arguments[1], arguments[2]);
    else if (name == "myMethdSendHXWebIMCMDMessage")
        sendToGroup(arguments[0], arguments[1], arguments[2]);
    else if (name == "myMethdSendHXWebIMCMDSingleMessage")
        sendToUser(arguments[0], arguments[1], arguments[2]);
    else
        logout();
    return std::nullopt;
}

// --- session

void InstantMessagingPage::login(const std::string& userId, const std::string& password, const std::string& appKey)
{
    // A new log-in replaces whatever session the page had.
    dropSession();
    // dropSession has already run, so a missing key leaves the page with no client and no session
    // state.
    if (appKey.empty()) {
        Log::write("messaging page: cannot log in without an application key");
        reportStatus(Status::LoginFailed);
        return;
    }
    m_userId = userId;
    m_appKey = appKey;
    m_client = RtmClient::create(appKey, std::weak_ptr<RtmClientDelegate>(weak_from_this()));
    // The completion holds the page weakly and carries the session number it began under, so a
    // destroyed page or a later log-in makes it do nothing.
    m_client->login(password, userId, [weak = weak_from_this(), session = m_session](int code) {
        if (auto page = weak.lock())
            page->loginCompleted(session, code);
    });
}

void InstantMessagingPage::loginCompleted(std::uint64_t session, int code)
{
    if (session != m_session)
        return;
    if (code != RtmError::Ok) {
        Log::write("messaging page: log-in failed with code " + std::to_string(code));
        // Failure discards the client too and bumps the session, so any late callbacks of this
        // attempt are ignored.
        dropSession();
        reportStatus(Status::LoginFailed);
        return;
    }
    m_loggedIn = true;
    reportStatus(Status::LoggedIn);
    // LoggedIn is reported first; Connected follows only after the groups are joined.
    joinGroups();
}

void InstantMessagingPage::joinGroups()
{
    auto groups = WebIMGroupDirectory::shared().groupsOf(m_appKey, m_userId);
    // A user in no group is connected at once.
    if (groups.empty()) {
        becomeConnected();
        return;
    }
    // The count is set before any join starts, so it covers every group whichever completion
    // arrives first; Connected waits for it to reach zero.
    m_pendingJoins = groups.size();
    for (const auto& groupId : groups) {
        auto channel = m_client->createChannel(groupId, std::weak_ptr<RtmChannelDelegate>(weak_from_this()));
        // The entry exists before the join completes, so groupJoined can find it; joined stays
        // false until success.
        m_groups[groupId] = Group { channel, false };
        channel->join([weak = weak_from_this(), session = m_session, groupId](int code) {
            if (auto page = weak.lock())
                page->groupJoined(session, groupId, code);
        });
    }
}

void InstantMessagingPage::groupJoined(std::uint64_t session, const std::string& groupId, int code)
{
    // A zero count means this session's joins are already settled; returning keeps a stray
    // completion from wrapping the unsigned counter.
    if (session != m_session || m_pendingJoins == 0)
        return;
    auto group = m_groups.find(groupId);
    if (group != m_groups.end()) {
        if (code == RtmError::Ok) {
            group->second.joined = true;
        } else {
            Log::write("messaging page: joining group " + groupId + " failed with code " + std::to_string(code));
            // A failed group is dropped, so sends to it are refused as "not a member", but it
            // still counts as settled toward Connected.
            m_groups.erase(group);
            m_client->destroyChannel(groupId);
        }
    }
    if (--m_pendingJoins == 0)
        becomeConnected();
}

void InstantMessagingPage::becomeConnected()
{
    // m_wasConnected marks the session as once connected, so later Connected states are treated as
    // reconnections.
    m_connected = true;
    m_wasConnected = true;
    reportStatus(Status::Connected);
}

void InstantMessagingPage::connectionStateChanged(RtmClient& client, RtmConnectionState state, RtmConnectionChangeReason)
{
    // Events from a client other than the current one, such as one from an earlier session, are
    // ignored.
    if (&client != m_client.get())
        return;
    switch (state) {
    case RtmConnectionState::Connected:
        // The first connection is reported once the groups are joined; this
        // is the connection coming back after an interruption.
        if (m_loggedIn && m_wasConnected && !m_connected && m_pendingJoins == 0) {
            m_connected = true;
            reportStatus(Status::Connected);
        }
        break;
    case RtmConnectionState::Reconnecting:
        // Only a change away from connected reports Disconnected, so repeated Reconnecting states
        // send it once.
        if (m_connected) {
            m_connected = false;
            reportStatus(Status::Disconnected);
        }
        break;
    case RtmConnectionState::Disconnected:
    case RtmConnectionState::Aborted:
        sessionEnded();
        break;
    case RtmConnectionState::Connecting:
        break;
    }
}

void InstantMessagingPage::sessionEnded()
{
    // Unlike dropSession, this keeps the client and the session number; Disconnected is reported
    // only if a log-in had succeeded.
    bool wasActive = m_loggedIn;
    m_groups.clear();
    m_loggedIn = m_connected = m_wasConnected = false;
    m_pendingJoins = 0;
    if (wasActive)
        reportStatus(Status::Disconnected);
}

void InstantMessagingPage::logout()
{
    if (!m_client)
        return;
    if (!m_loggedIn) {
        // Still logging in: give the attempt up.
        dropSession();
        return;
    }
    // Only joined channels are left. The page's flags are not cleared here but when the client
    // reports Disconnected or Aborted, or when a new log-in drops the session.
    for (const auto& [groupId, group] : m_groups) {
        if (group.joined)
            group.channel->leave({});
    }
    m_client->logout([](int code) {
        if (code != RtmError::Ok)
            Log::write("messaging page: log-out failed with code " + std::to_string(code));
    });
}

void InstantMessagingPage::dropSession()
{
    // Bumping the number makes every completion captured under the old session compare unequal and
    // return early.
    ++m_session;
    m_groups.clear();
    m_client.reset();
    m_loggedIn = m_connected = m_wasConnected = false;
    m_pendingJoins = 0;
}

// --- sending

RtmMessage InstantMessagingPage::commandMessage(
    const std::string& action, const std::string& addressee, const std::string& senderId) const
{
    // The extra text carries the room record: activeGroup is the addressee, either a group id or,
    // for sendToUser, a user id.
    Json record { { "action", action }, { "msgSender", senderId }, { "activeGroup", addressee } };
    return RtmMessage { InstantMessagingCommand { action, prettyJson(record), nowMillis() }.text() };
}

RtmCompletion InstantMessagingPage::sendCompletion()
{
    // A send that finishes after a new log-in or dropSession is not reported, since its session no
    // longer matches.
    return [weak = weak_from_this(), session = m_session](int code) {
        auto page = weak.lock();
        if (!page || session != page->m_session)
            return;
        if (code != RtmError::Ok)
            Log::write("messaging page: sending a command failed with code " + std::to_string(code));
        page->reportStatus(code == RtmError::Ok ? Status::CommandSent : Status::CommandFailed);
    };
}

void InstantMessagingPage::sendToGroup(const std::string& action, const std::string& groupId, const std::string& senderId)
{
    auto group = m_groups.find(groupId);
    // Sending needs a log-in and a group whose join succeeded; a refusal is still reported as
    // CommandFailed so the page hears of it.
    if (!m_loggedIn || group == m_groups.end() || !group->second.joined) {
        Log::write(m_loggedIn ? "messaging page: cannot send to group " + groupId + ": not a member"
                              : std::string("messaging page: cannot send to a group: not logged in"));
        reportStatus(Status::CommandFailed);
        return;
    }
    group->second.channel->sendMessage(commandMessage(action, groupId, senderId), sendCompletion());
}

void InstantMessagingPage::sendToUser(const std::string& action, const std::string& userId, const std::string& senderId)
{
    // Unlike a group send, only the log-in is checked; the addressee need not be known to the
    // page.
    if (!m_loggedIn) {
        Log::write("messaging page: cannot send to a user: not logged in");
        reportStatus(Status::CommandFailed);
        return;
    }
    m_client->sendMessageToPeer(
        commandMessage(action, userId, senderId), userId, RtmSendMessageOptions {}, sendCompletion());
}

// --- receiving

void InstantMessagingPage::messageReceivedFromPeer(RtmClient& client, const RtmMessage& message, const std::string& peerId)
{
    // Peer messages count only while the current client is logged in.
    if (&client == m_client.get() && m_loggedIn)
        deliver(message, peerId);
}

void InstantMessagingPage::messageReceived(RtmChannel& channel, const RtmMessage& message, const RtmMember& member)
{
    auto group = m_groups.find(channel.channelId());
    // The pointer check keeps a channel from an earlier session with the same id from delivering.
    if (group != m_groups.end() && group->second.joined && group->second.channel.get() == &channel)
        deliver(message, member.userId);
}

void InstantMessagingPage::deliver(const RtmMessage& message, const std::string& senderId)
{
    auto command = InstantMessagingCommand::fromText(message.text);
    if (!command) {
        Log::write("messaging page: ignored a message from " + senderId + " that is not a command");
        return;
    }
    // "from" is the sender as the service names it, not anything taken from the command's own
    // text.
    Json received { { "action", command->action }, { "from", senderId }, { "ext", { { "extra", command->extra } } } };
    // Only the service can tell that a command waited for us: the sender's
    // clock stamp says nothing about that, since clocks of two machines
    // differ. A live delivery is never late.
    if (message.isOfflineMessage)
        received["delay"] = command->sentAtMillis.value_or(0);
    if (auto controller = m_controller.lock())
        controller->postMessage(instant_messaging::CommandHandlerName, Json { { "message", std::move(received) } });
}

void InstantMessagingPage::reportStatus(Status status)
{
    // With the controller gone, the status is dropped.
    if (auto controller = m_controller.lock())
        controller->postMessage(instant_messaging::StatusHandlerName, Json { { "message", static_cast<int>(status) } });
}

} // namespace platform
