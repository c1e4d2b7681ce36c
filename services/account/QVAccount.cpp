/*
 * Maps each stored account value to a fixed key of QVUserDefaults, reading through textWithKey and
 * writing through saveText, so every getter and setter pair shares one key. saveAccountInfo and
 * getAccountInfo carry a whole login answer across five of those keys. removeUserAllInfo blanks a
 * set of lesson keys with the empty text instead of removing them.
 */
#include "services/account/QVAccount.h"

#include "services/account/QVUserDefaults.h"

using platform::Json;

namespace {

// These are the stored names, so renaming one leaves values saved under the old name unread.
constexpr const char* kToken = "token";
constexpr const char* kUserID = "uid";
constexpr const char* kUserIdentity = "user_type";
constexpr const char* kMeetingID = "meeting_id";
constexpr const char* kShare = "screen_sharing";
constexpr const char* kLatestLoginAccount = "login_account";
constexpr const char* kShareUserID = "shareUserID";
constexpr const char* kMuteAllUserID = "muteAllUserID";
constexpr const char* kJoinClassTime = "ctime";
constexpr const char* kVideoStreamStatus = "User_VideoStream_Status_Key";

// Gives nothing when no value is stored, or when textOf yields nothing for the stored value.
QVAccount::Text textWithKey(const char* key)
{
    auto value = QVUserDefaults::getValueWithKey(key);
    return value ? platform::textOf(&*value) : std::nullopt;
}

void saveText(const QVAccount::Text& value, const char* key)
{
    // A missing text is passed to setValue as nothing, and a present text is stored as a JSON
    // string.
    QVUserDefaults::setValue(value ? std::optional<Json>(*value) : std::nullopt, key);
}

} // namespace

QVAccount::Text QVAccount::getToken() { return textWithKey(kToken); }
QVAccount::Text QVAccount::getUserID() { return textWithKey(kUserID); }
QVAccount::Text QVAccount::getUserIdentity() { return textWithKey(kUserIdentity); }
QVAccount::Text QVAccount::getMeetingID() { return textWithKey(kMeetingID); }
QVAccount::Text QVAccount::getShare() { return textWithKey(kShare); }
QVAccount::Text QVAccount::getLatestLoginAccount() { return textWithKey(kLatestLoginAccount); }
QVAccount::Text QVAccount::getShareUserID() { return textWithKey(kShareUserID); }
QVAccount::Text QVAccount::getMuteAllUserID() { return textWithKey(kMuteAllUserID); }
QVAccount::Text QVAccount::getUserJoinClassTime() { return textWithKey(kJoinClassTime); }

bool QVAccount::getUserVideoStreamStatus()
{
    auto status = textWithKey(kVideoStreamStatus);
    // Only a stored text whose leading integer is 1 counts: "1" gives true, while "0" or no stored
    // value gives false.
    return status && platform::leadingInt64(*status) == 1;
}

void QVAccount::saveToken(const Text& value) { saveText(value, kToken); }
void QVAccount::saveUserID(const Text& value) { saveText(value, kUserID); }
void QVAccount::saveUserIdentity(const Text& value) { saveText(value, kUserIdentity); }
void QVAccount::saveMeetingID(const Text& value) { saveText(value, kMeetingID); }
void QVAccount::saveShare(const Text& value) { saveText(value, kShare); }
void QVAccount::saveLatestLoginAccount(const Text& value) { saveText(value, kLatestLoginAccount); }
void QVAccount::saveShareUserID(const Text& value) { saveText(value, kShareUserID); }
void QVAccount::saveMuteAllUserID(const Text& value) { saveText(value, kMuteAllUserID); }
void QVAccount::saveUserJoinClassTime(const Text& value) { saveText(value, kJoinClassTime); }
void QVAccount::saveUserVideoStreamStatus(const Text& value) { saveText(value, kVideoStreamStatus); }

void QVAccount::saveAccountInfo(const std::optional<QVLoginDataModel>& info)
{
    // No answer writes nothing, so the previously stored values stay.
    if (!info)
        return;
    saveToken(info->token);
    saveUserIdentity(info->user_type);
    saveUserID(info->user_id);
    saveMeetingID(info->meeting_id);
    // An answer without a config part saves nothing for the share key.
    saveShare(info->config ? info->config->screen_sharing : std::nullopt);
}

QVLoginDataModel QVAccount::getAccountInfo()
{
    QVLoginDataModel info;
    info.token = getToken();
    info.user_id = getUserID();
    info.user_type = getUserIdentity();
    info.meeting_id = getMeetingID();
    // The config part is always created, so the rebuilt answer has one even when its share value
    // is nothing.
    info.config.emplace();
    info.config->screen_sharing = getShare();
    return info;
}

void QVAccount::removeUserAllInfo()
{
    // The empty string is written rather than nothing, so these getters afterwards return the
    // empty text; the login account and video stream status keys are not in the list.
    for (const char* key : { kToken, kUserID, kUserIdentity, kMeetingID, kJoinClassTime, kShare, kMuteAllUserID, kShareUserID })
        saveText(std::string(), key);
}
