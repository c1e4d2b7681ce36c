/*
 * Drives a bundled web page that runs the instant-messaging SDK and carries room commands through
 * it. When the page finishes loading, the log-in script runs, and the page's status reports set
 * the login, connection and send flags. sendCMDMessage sends at once when logged in and connected.
 * Otherwise it keeps the command, sets m_isNeedToSendMsg and calls loginHXWebSDK, and connected()
 * later sends the kept command once. Commands the page posts are checked for shape, lateness,
 * address and sender before RoomMessageActions applies them.
 */
#include "services/realtime/HXWebIMManager.h"

#include "services/realtime/RoomMessageActions.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/web/InstantMessagingContract.h"
#include "platform/web/WebsiteDataStore.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/HXWebIMScript.h"
#include "platform/foundation/ProcessWide.h"
#include "services/util/ZRTools.h"

using platform::Json;
using platform::Log;
using platform::instant_messaging::CommandHandlerName;
using platform::instant_messaging::Status;
using platform::instant_messaging::StatusHandlerName;

namespace {

// The status a report carries: a whole number, or a text of digits.
std::optional<std::int64_t> statusOf(const Json* value)
{
    // A missing value gives no status.
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        // Examples: 3 and "3" both give 3, while "", "-1", "3a" and any text of ten or more digits
        // give none; nine digits at most keep std::stoll in range.
        if (!text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(text);
    }
    return std::nullopt;
}

// Returns a pointer into the object, or null when the value is not an object or lacks the key.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

void dropCommand(const std::string& reason) { Log::write("HX command dropped: " + reason); }

} // namespace

std::shared_ptr<HXWebIMManager> HXWebIMManager::shareInstance()
{
    return ProcessWide<HXWebIMManager>::instance("HXWebIMManager");
}

// The sender starts as the user's own id; each command sent or accepted later overwrites it.
HXWebIMManager::HXWebIMManager()
    : m_msgSender(QVAccount::getUserID())
{
}

// --- page

void HXWebIMManager::loadCustomHtml()
{
    auto page = platform::Bundle::main().pathForResource("hxmsg", "html");
    platform::WebViewConfiguration configuration;
    configuration.userContentController->addScriptMessageHandler(weak_from_this(), StatusHandlerName);
    configuration.userContentController->addScriptMessageHandler(weak_from_this(), CommandHandlerName);
    // Nothing kept for an earlier page is sent through the new one.
    m_isNeedToSendMsg = false;
    m_wkWebView = platform::WebView::create({}, std::move(configuration));
    m_wkWebView->setNavigationDelegate(weak_from_this());
    m_wkWebView->loadFileURL(page);
}

void HXWebIMManager::didFinishNavigation(platform::WebView& webView)
{
    // A late finish from a view that has since been replaced is ignored, so it cannot start a
    // second log-in.
    if (&webView != m_wkWebView.get())
        return;
    Log::write("HX HTML LOAD FINISH");
    // A command handed over while the page was loading stays kept: the
    // log-in below connects the page and sends it.
    jsloginHXWebSDK();
}

void HXWebIMManager::jsloginHXWebSDK()
{
    // The page logs in with the user's own messaging token from the lesson
    // access, like the room's messaging client: one password shared by every
    // user would let anyone log in as anyone. The token never reaches the log.
    auto keys = QVSecretKeyManager::shareManager();
    // The arguments go as user id, messaging token and app key, in that order.
    evaluate(HXWebIMScript::call("myMethdLogin", { QVAccount::getUserID(), keys->rtm_token(), keys->easemob_app_key() }));
}

void HXWebIMManager::logOutHXWebSDK() { evaluate(HXWebIMScript::call("myMethdLogOut", {})); }

// With no view yet, the script is dropped.
void HXWebIMManager::evaluate(const std::string& script)
{
    // The page reports how things went through its status messages; the
    // script's own result tells nothing more.
    if (m_wkWebView)
        m_wkWebView->evaluateJavaScript(script);
}

void HXWebIMManager::deleteWebCache()
{
    platform::WebsiteDataStore::defaultDataStore().removeDataOfTypes(
        platform::WebsiteDataStore::allWebsiteDataTypes(), 0.0);
}

void HXWebIMManager::cleanHxInfo()
{
    // The cache is cleared, the page is asked to log out, and every flag is reset, so the next
    // sendCMDMessage keeps its command and logs in again.
    deleteWebCache();
    logOutHXWebSDK();
    m_msgSender = std::string();
    m_isNeedToSendMsg = false;
    m_hxSDKLoginStatus = false;
    m_hxSDKConnectStatus = false;
    m_hxSDKSendCMDStatus = false;
}

// --- sending

void HXWebIMManager::sendCMDMessage(const HXCMDMsgModel& command)
{
    // Each call overwrites the kept command: of several calls made before the connection, only the
    // last is sent by connected().
    m_msgModel = command;
    if (m_hxSDKLoginStatus && m_hxSDKConnectStatus) {
        jsSendCMDMsg(m_msgModel);
        return;
    }
    m_isNeedToSendMsg = true;
    loginHXWebSDK();
}

void HXWebIMManager::jsSendCMDMsg(const HXCMDMsgModel& command)
{
    m_msgSender = command.msgSender;
    auto keys = QVSecretKeyManager::shareManager();
    // The group script is chosen only when activeGroup equals the lesson's group id; otherwise the
    // single-message script gets the same three fields.
    bool toGroup = command.activeGroup && command.activeGroup == keys->im_group_id();
    evaluate(HXWebIMScript::call(toGroup ? "myMethdSendHXWebIMCMDMessage" : "myMethdSendHXWebIMCMDSingleMessage",
        { command.action, command.activeGroup, command.msgSender }));
}

// --- what the page posts

void HXWebIMManager::didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage& message)
{
    // Bodies posted under any other handler name are ignored.
    if (message.name == StatusHandlerName)
        handleStatus(message.body);
    else if (message.name == CommandHandlerName)
        handleReceivedCommand(message.body);
}

void HXWebIMManager::handleStatus(const Json& body)
{
    // Example: {"message": "4"} gives status 4; a message that is an object gives none and is
    // logged as compact JSON.
    const Json* reported = member(body, "message");
    auto status = statusOf(reported);
    Log::write("收到了JS发送的消息反馈 = "
        + (status ? std::to_string(*status) : reported ? platform::compactJson(*reported) : std::string("(none)")));
    // Codes outside the page's six statuses mean nothing here.
    if (!status || *status < static_cast<std::int64_t>(Status::Connected)
        || *status > static_cast<std::int64_t>(Status::CommandFailed))
        return;
    // Connected sends the online notice and any kept command. Disconnected, LoginFailed,
    // CommandSent and CommandFailed update their flag and then reach the caller's status callback.
    // LoggedIn only sets its flag.
    switch (static_cast<Status>(*status)) {
    case Status::Connected:
        connected();
        break;
    case Status::Disconnected:
        // With the connection flag cleared, the next sendCMDMessage keeps its command and logs in
        // again.
        m_hxSDKConnectStatus = false;
        reportStatus(*status);
        break;
    case Status::LoggedIn:
        // Logging in does not send the kept command; that waits for Connected.
        m_hxSDKLoginStatus = true;
        Log::write("环信登录成功");
        break;
    case Status::LoginFailed:
        m_hxSDKLoginStatus = false;
        reportStatus(*status);
        break;
    case Status::CommandSent:
        m_hxSDKSendCMDStatus = true;
        reportStatus(*status);
        break;
    case Status::CommandFailed:
        m_hxSDKSendCMDStatus = false;
        reportStatus(*status);
        break;
    }
}

void HXWebIMManager::connected()
{
    m_hxSDKConnectStatus = true;
    auto ownId = QVAccount::getUserID();
    // The online notice is skipped only when the user is both the share user and the mute-all
    // user; either one alone still sends it.
    if (!(QVAccount::getShareUserID() == ownId && QVAccount::getMuteAllUserID() == ownId)) {
        Log::write("环信连接成功--------");
        HXCMDMsgModel online;
        online.activeGroup = QVSecretKeyManager::shareManager()->im_group_id();
        online.msgSender = ownId;
        online.action = "userOnline";
        jsSendCMDMsg(online);
    }
    Log::write("环信连接成功");
    // The kept command goes out once; a later reconnection must not repeat it.
    if (m_isNeedToSendMsg) {
        m_isNeedToSendMsg = false;
        jsSendCMDMsg(m_msgModel);
    }
}

void HXWebIMManager::reportStatus(std::int64_t status)
{
    // Without a stored callback, the status goes no further.
    if (m_blockHXSDKMessage)
        m_blockHXSDKMessage(status);
}

// --- receiving

void HXWebIMManager::handleReceivedCommand(const Json& body)
{
    Log::write("接收JS收到的消息BODY = " + platform::compactJson(body));
    const Json* message = member(body, "message");
    // The checks run in this order: a message object, no delay marker, a JSON record in ext.extra,
    // an address to this lesson, then a believed sender. The first check that fails drops the
    // command with its reason.
    if (!message || !message->is_object()) {
        dropCommand("the body carries no message");
        return;
    }
    // Any non-null delay, even 0, counts as late delivery.
    if (const Json* delay = member(*message, "delay"); delay && !delay->is_null()) {
        dropCommand("delivered late");
        return;
    }
    auto action = platform::textAt(*message, "action");
    const Json* ext = member(*message, "ext");
    const Json* extra = ext ? member(*ext, "extra") : nullptr;
    // The record travels as JSON text inside ext.extra, apart from the message's own fields.
    auto record = ZRTools::dictionaryWithJsonString(platform::textOf(extra));
    if (!record) {
        dropCommand("its record is not a JSON object");
        return;
    }
    auto command = HXCMDMsgModel::fromJson(*record);

    auto keys = QVSecretKeyManager::shareManager();
    auto ownId = QVAccount::getUserID();
    // A command passes when activeGroup names the lesson's group or this user's own id; the
    // missing check comes first, so an absent activeGroup never matches an absent group id.
    bool addressedToUs = !platform::isMissingOptionalText(command.activeGroup)
        && (command.activeGroup == keys->im_group_id() || command.activeGroup == ownId);
    if (!addressedToUs) {
        dropCommand("addressed to " + command.activeGroup.value_or("nobody"));
        return;
    }
    auto authenticated = platform::textAt(*message, "from");
    if (!isBelievedSender(command.msgSender, authenticated)) {
        dropCommand("sender " + command.msgSender.value_or("(none)") + " is not a lesson participant sending as "
            + authenticated.value_or("(unknown)"));
        return;
    }

    m_msgSender = command.msgSender;
    // The page's own action field decides, as the page reported it.
    actOn(action.value_or(std::string()), *command.msgSender);
}

// Example: msgSender "a" reported from "a" passes only if "a" is in the lesson's user list;
// msgSender "a" reported from "b" fails whatever the list holds.
bool HXWebIMManager::isBelievedSender(const Text& claimedSender, const Text& authenticatedSender)
{
    if (platform::isMissingOptionalText(claimedSender) || claimedSender != authenticatedSender)
        return false;
    return QVSecretKeyManager::shareManager()->userInfoDic().contains(*claimedSender);
}

void HXWebIMManager::actOn(const std::string& action, const std::string& sender)
{
    RoomMessageActions::apply(action, sender);
}
