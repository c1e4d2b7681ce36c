#pragma once

#include "platform/rtm/RtmChannel.h"
#include "platform/rtm/RtmChannelDelegate.h"
#include "platform/rtm/RtmClient.h"
#include "platform/rtm/RtmClientDelegate.h"
#include "platform/web/InstantMessagingCommand.h"
#include "platform/web/InstantMessagingContract.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {

// The instant-messaging page: logs a user in to the messaging service under
// an application key, joins the user's groups (WebIMGroupDirectory), sends
// commands to a group or to one user and hands what it hears to the page's
// two script message handlers. Its functions:
//   myMethdLogin(userId, password, appKey)
//   myMethdSendHXWebIMCMDMessage(action, groupId, senderId)
//   myMethdSendHXWebIMCMDSingleMessage(action, userId, senderId)
//   myMethdLogOut()
// It posts {"message": status} to "sendCMDMsgM" for every status change and
// (InstantMessagingContract.h)
// {"message": {"action", "from", "ext": {"extra"}, "delay"?}} to
// "receiveCMDMsgM" for every command received. "from" is the sender as the
// service authenticated it; "delay" (the sending time in milliseconds) is
// there only for a command the service kept while this user was offline.
class InstantMessagingPage final : public WebPage,
                                   public RtmClientDelegate,
                                   public RtmChannelDelegate,
                                   public std::enable_shared_from_this<InstantMessagingPage> {
public:
    static constexpr const char* Behaviour = "instant-messaging";
    using Status = instant_messaging::Status;

    static std::shared_ptr<InstantMessagingPage> create(std::weak_ptr<UserContentController> controller);

    std::optional<std::string> callFunction(const std::string& name, const std::vector<std::string>& arguments) override;

    // --- messaging service events
    void connectionStateChanged(RtmClient&, RtmConnectionState, RtmConnectionChangeReason) override;
    void messageReceivedFromPeer(RtmClient&, const RtmMessage&, const std::string& peerId) override;
    void messageReceived(RtmChannel&, const RtmMessage&, const RtmMember& member) override;

private:
    struct Group {
        std::shared_ptr<RtmChannel> channel;
        bool joined { false };
    };

    explicit InstantMessagingPage(std::weak_ptr<UserContentController> controller);

    void login(const std::string& userId, const std::string& password, const std::string& appKey);
    void loginCompleted(std::uint64_t session, int code);
    void joinGroups();
    void groupJoined(std::uint64_t session, const std::string& groupId, int code);
    void becomeConnected();
    void sessionEnded();
    void logout();
    // Forgets the current session at once; its late completions are ignored.
    void dropSession();

    void sendToGroup(const std::string& action, const std::string& groupId, const std::string& senderId);
    void sendToUser(const std::string& action, const std::string& userId, const std::string& senderId);
    RtmMessage commandMessage(const std::string& action, const std::string& addressee, const std::string& senderId) const;
    RtmCompletion sendCompletion();

    void deliver(const RtmMessage& message, const std::string& senderId);
    void reportStatus(Status status);

    std::weak_ptr<UserContentController> m_controller;
    std::shared_ptr<RtmClient> m_client;
    std::map<std::string, Group> m_groups;
    std::string m_userId;
    std::string m_appKey;
    std::uint64_t m_session { 0 };
    std::size_t m_pendingJoins { 0 };
    bool m_loggedIn { false };
    bool m_connected { false };
    // The session has been connected once, so a later Connected is a reconnection.
    bool m_wasConnected { false };
};

} // namespace platform
