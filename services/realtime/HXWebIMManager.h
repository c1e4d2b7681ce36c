#pragma once

#include "platform/web/NavigationDelegate.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/WebView.h"
#include "services/realtime/HXCMDMsgModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

template<typename T>
class ProcessWide;

// Room commands of the small-class and one-to-one rooms, carried by the
// instant-messaging page in a hidden web view. It loads the page, logs in
// through it, sends commands to the lesson's group or to one user (keeping
// the last one while the page is not connected) and believes a received
// command only when it is addressed to the group or to this user, was not
// delivered late, and comes from a lesson participant whom the messaging
// service authenticated as its sender. Accepted commands are recorded in
// the account store and posted as the room notifications. Main thread only.
class HXWebIMManager final : public platform::NavigationDelegate,
                             public platform::ScriptMessageHandler,
                             public std::enable_shared_from_this<HXWebIMManager> {
public:
    using Text = std::optional<std::string>;
    using StatusCallback = std::function<void(std::int64_t status)>;

    static std::shared_ptr<HXWebIMManager> shareInstance();

    HXWebIMManager(const HXWebIMManager&) = delete;
    HXWebIMManager& operator=(const HXWebIMManager&) = delete;

    // Loads the page "hxmsg.html" into a new hidden web view; once loaded it logs in.
    void loadCustomHtml();
    // Keeps `command` and sends it now when the page is connected and logged
    // in; otherwise logs in again and sends it once the page is connected.
    void sendCMDMessage(const HXCMDMsgModel& command);
    // Leaving a room: website data removed, logged out, sender and flags cleared.
    void cleanHxInfo();

    void loginHXWebSDK() { jsloginHXWebSDK(); }
    void jsloginHXWebSDK();
    void jsSendCMDMsg(const HXCMDMsgModel& command);
    void logOutHXWebSDK();
    void deleteWebCache();
    // Called with the statuses 1, 3, 4 and 5 as the page reports them.
    void didHXSDKMessage(StatusCallback callback) { m_blockHXSDKMessage = std::move(callback); }

    const std::shared_ptr<platform::WebView>& wkWebView() const { return m_wkWebView; }
    const HXCMDMsgModel& msgModel() const { return m_msgModel; }
    bool isNeedToSendMsg() const { return m_isNeedToSendMsg; }
    bool hxSDKConnectStatus() const { return m_hxSDKConnectStatus; }
    bool hxSDKLoginStatus() const { return m_hxSDKLoginStatus; }
    bool hxSDKSendCMDStatus() const { return m_hxSDKSendCMDStatus; }
    // The sender of the last command sent or accepted; the rooms read the sharer from it.
    const Text& msgSender() const { return m_msgSender; }

    // --- web view events
    void didFinishNavigation(platform::WebView&) override;
    void didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage&) override;

private:
    friend class ProcessWide<HXWebIMManager>;
    HXWebIMManager();

    void handleStatus(const platform::Json& body);
    void connected();
    void handleReceivedCommand(const platform::Json& body);
    // Whether the sender a command claims is a participant of the lesson and
    // the one the messaging service authenticated.
    static bool isBelievedSender(const Text& claimedSender, const Text& authenticatedSender);
    void actOn(const std::string& action, const std::string& sender);
    void evaluate(const std::string& script);
    void reportStatus(std::int64_t status);

    std::shared_ptr<platform::WebView> m_wkWebView;
    HXCMDMsgModel m_msgModel;
    bool m_isNeedToSendMsg { false };
    bool m_hxSDKConnectStatus { false };
    bool m_hxSDKLoginStatus { false };
    bool m_hxSDKSendCMDStatus { false };
    Text m_msgSender;
    StatusCallback m_blockHXSDKMessage;
};
