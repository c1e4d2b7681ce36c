/*
 * Sends the lesson service's calls through the shared HTTP client and routes each answer into the
 * stores before the caller's completion runs. Lesson access goes through requestLessonAccess,
 * which always replaces the secret-key manager's state, even with nothing. Renewal goes through
 * renewLessonAccess, which touches only the messaging token and can post the opened-elsewhere
 * notification. The public methods pick the path and adapt the completion: renewMediaServerAccess
 * keeps only the media part, and renewMessagingAccess requires a messaging token.
 */
#include "services/api/QVApiModel.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/LessonAccessRefusal.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/models/QVLoginDataModel.h"
#include "services/api/models/RenewedLessonAccess.h"

namespace {

// Returns a one-key object, or an empty object when the value is missing; the HTTP client adds its
// fixed keys afterwards.
platform::Json bodyWith(const char* key, const QVApiModel::Text& value)
{
    platform::Json body = platform::Json::object();
    if (value)
        body[key] = *value;
    return body;
}

void requestLessonAccess(const char* path, const QVApiModel::Text& meetingId, QVApiModel::AccessCompletion block)
{
    QVHttpClient::sharedInstance()->initWithUrl<QVClassDataModel>(
        LessonServiceAddress::urlForPath(path), bodyWith("meeting_id", meetingId), QVRequestMethod::Post,
        [block](std::optional<QVClassDataModel> model) {
            // A success without mappable data becomes a null answer. updateQVSKeys then clears
            // every lesson key and the encoder settings are saved as nothing, yet the block still
            // reports true.
            auto answer = model ? std::make_shared<QVClassDataModel>(std::move(*model)) : nullptr;
            QVSecretKeyManager::shareManager()->updateQVSKeys(answer);
            QVConfigManager::shareInstance()->saveVideoEncoderConfiguration(
                answer ? answer->videoEncoderConfiguration : std::nullopt);
            if (block)
                block(true, answer);
        },
        [block](const std::optional<platform::HttpError>&) {
            if (block)
                block(false, nullptr);
        });
}

// A lesson access taken again: the messaging token it brings replaces the
// stored one, so that whichever of media and messaging asked, the other
// need not ask again (each access taken ends the media session of the one before).
// The media token in use is named even when empty: the service then renews
// it without putting its session out, and a media server it cannot reach is
// answered as a failure rather than as an access without media.
//
// The service refuses it when the same login has started the lesson since
// elsewhere: that is told once, to whoever holds the lesson here, and only
// while the login that asked is still the stored one (an answer to a lesson
// left meanwhile concerns nobody).
void renewLessonAccess(const QVApiModel::Text& meetingId, const QVApiModel::Text& currentMediaToken,
    std::function<void(std::optional<RenewedLessonAccess>)> block)
{
    auto body = bodyWith("meeting_id", meetingId);
    // Unlike bodyWith, a missing media token is sent as an empty string, so "sfu_token" is always
    // in the body.
    body["sfu_token"] = currentMediaToken.value_or(std::string());
    QVHttpClient::sharedInstance()->initWithUrlTellingCode<RenewedLessonAccess>(
        LessonServiceAddress::urlForPath("Meeting/userAccess"), std::move(body), QVRequestMethod::Post,
        [block](std::optional<RenewedLessonAccess> access) {
            if (access && !platform::isMissingOptionalText(access->rtm_token))
                QVSecretKeyManager::shareManager()->setRtm_token(access->rtm_token);
            if (block)
                block(std::move(access));
        },
        [block, login = QVAccount::getToken()](const std::optional<platform::HttpError>&, std::int64_t code) {
            if (code == LessonAccessRefusal::OpenedElsewhereCode && !platform::isMissingOptionalText(login)
                && QVAccount::getToken() == login) {
                platform::Log::write("lesson access refused: this login has started the lesson since on another "
                                     "computer (or in another run of this program), which holds it now");
                platform::NotificationCenter::defaultCenter().post(LessonAccessRefusal::OpenedElsewhereNotification);
            }
            if (block)
                block(std::nullopt);
        });
}

} // namespace

// synRequestWithUrl calls its callbacks before it returns, within this call. Any answer, even one
// without data, reaches saveConfigInfo before completion reports true.
void QVApiModel::initConfigGet(const std::function<void(bool, std::optional<QVSetConfigData>)>& completion)
{
    QVHttpClient::sharedInstance()->synRequestWithUrl<QVSetConfigData>(
        LessonServiceAddress::urlForPath("Init/getPCConfig"),
        [&completion](std::optional<QVSetConfigData> config) {
            QVConfigManager::shareInstance()->saveConfigInfo(config);
            if (completion)
                completion(true, std::move(config));
        },
        [&completion](const std::optional<platform::HttpError>&) {
            if (completion)
                completion(false, std::nullopt);
        });
}

void QVApiModel::loginSystem(const Text& code, std::function<void(bool)> block)
{
    QVHttpClient::sharedInstance()->initWithUrl<QVLoginDataModel>(
        LessonServiceAddress::urlForPath("User/loginCode"), bodyWith("code", code), QVRequestMethod::Post,
        [code, block](std::optional<QVLoginDataModel> login) {
            // The lesson code is saved only with a mapped login; an answer without data stores
            // nothing and completes with false.
            if (login) {
                QVAccount::saveAccountInfo(login);
                QVAccount::saveLatestLoginAccount(code);
            }
            if (block)
                block(login.has_value());
        },
        [block](const std::optional<platform::HttpError>&) {
            if (block)
                block(false);
        });
}

void QVApiModel::userAccessClassRoom(const Text& meetingId, AccessCompletion block)
{
    requestLessonAccess("Meeting/userAccess", meetingId, std::move(block));
}

void QVApiModel::joinClaseeRoom(const Text& meetingId, AccessCompletion block)
{
    auto identity = QVAccount::getUserIdentity();
    // The identity's leading number picks the path. For example, "3" gives assistantAccess, "1" or
    // "7" gives teacherAccess, and no identity or one read as 0 gives studentAccess.
    std::int64_t type = identity ? platform::leadingInt64(*identity) : 0;
    const char* path = type == 0 ? "Meeting/studentAccess" : type == 3 ? "Meeting/assistantAccess" : "Meeting/teacherAccess";
    requestLessonAccess(path, meetingId, std::move(block));
}

void QVApiModel::renewMediaServerAccess(
    const Text& meetingId, const Text& currentToken, std::function<void(std::optional<MediaServerAccess>)> block)
{
    renewLessonAccess(meetingId, currentToken, [block](std::optional<RenewedLessonAccess> access) {
        if (block)
            block(access ? std::optional(std::move(access->media)) : std::nullopt);
    });
}

void QVApiModel::renewMessagingAccess(
    const Text& meetingId, const Text& currentMediaToken, std::function<void(std::optional<RenewedLessonAccess>)> block)
{
    renewLessonAccess(meetingId, currentMediaToken, [block](std::optional<RenewedLessonAccess> access) {
        if (!block)
            return;
        // An answer without a messaging token is reported as nothing, even when its media part is
        // present.
        if (!access || platform::isMissingOptionalText(access->rtm_token))
            return block(std::nullopt);
        block(std::move(access));
    });
}

void QVApiModel::agoraUserStatusLog(const Text& meetingId, const Text& targetUID, const Text& uploadUID, std::int64_t action)
{
    platform::Json body = platform::Json::object();
    // actionText never returns nothing, so "action" is sent whenever the three ids are present.
    // When targetUID is missing, only meeting_id is sent.
    const std::pair<const char*, Text> keys[] = {
        { "meeting_id", meetingId },
        { "target_uid", targetUID },
        { "upload_uid", uploadUID },
        { "action", actionText(action) },
    };
    // The list ends at the first missing value.
    for (const auto& [key, value] : keys) {
        if (!value)
            break;
        body[key] = *value;
    }
    QVHttpClient::sharedInstance()->initWithUrlForLog(
        LessonServiceAddress::urlForPath("Log/agoraLog"), std::move(body), QVRequestMethod::Post);
}

std::string QVApiModel::actionText(std::int64_t action)
{
    // Any code can be cast to the enum; codes outside 0 to 2 match no case and fall through to the
    // empty text, so 5 gives "".
    switch (static_cast<PresenceAction>(action)) {
    case PresenceAction::Enter:
        return "enter";
    case PresenceAction::Exit:
        return "exit";
    case PresenceAction::NetworkError:
        return "neterr";
    }
    return "";
}
