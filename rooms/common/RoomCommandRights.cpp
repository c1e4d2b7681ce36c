/*
 * Checks received room commands against the lesson's teacher, assistant and per-user
 * screen-sharing setting. The accept functions read the sender that the messaging service stored
 * in the account. On a refusal they log it and write the room's last accepted value back, so the
 * refused sender is not left stored.
 */
#include "rooms/common/RoomCommandRights.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"

namespace RoomCommandRights {

bool leadsTheLesson(const QVSecretKeyManager& lesson, const Text& userID)
{
    if (platform::isMissingOptionalText(userID))
        return false;
    return userID == lesson.teacher_id() || userID == lesson.assistant_id();
}

bool mayMuteAll(const QVSecretKeyManager& lesson, const Text& sender) { return leadsTheLesson(lesson, sender); }

bool acceptStoredMuteAllSender(const QVSecretKeyManager& lesson, Text& lastObeyed, const std::string& roomLabel)
{
    auto sender = QVAccount::getMuteAllUserID();
    if (mayMuteAll(lesson, sender)) {
        lastObeyed = sender;
        return true;
    }
    platform::Log::write(roomLabel + ": mute command from " + sender.value_or("(nobody)")
        + " ignored: not the teacher or assistant");
    // Writes back the last obeyed sender, so the stored value keeps naming whoever's mute-all the
    // room follows.
    QVAccount::saveMuteAllUserID(lastObeyed);
    return false;
}

bool mayStartShare(const QVSecretKeyManager& lesson, const Text& sender)
{
    if (platform::isMissingOptionalText(sender))
        return false;
    const auto& users = lesson.userInfoDic();
    auto found = users.find(*sender);
    if (found == users.end())
        return false;
    // The setting is text whose leading number must be exactly 1: "1" allows, while "0" or "2"
    // does not.
    return platform::leadingInt64(found->second.screen_sharing.value_or(std::string())) == 1;
}

bool mayStopShare(const QVSecretKeyManager& lesson, const Text& sender, const Text& sharer, bool localUserShares)
{
    // Checked before the sender, so even a stop from the teacher is refused while the local user
    // shares.
    if (localUserShares || platform::isMissingOptionalText(sender))
        return false;
    return sender == sharer || leadsTheLesson(lesson, sender);
}

void restoreStoredSharer(const Text& sharer)
{
    QVAccount::saveShareUserID(platform::isMissingOptionalText(sharer) ? std::string() : *sharer);
}

bool acceptStoredShareStart(const QVSecretKeyManager& lesson, const Text& sharer, const std::string& roomLabel)
{
    auto sender = QVAccount::getShareUserID();
    if (!mayStartShare(lesson, sender)) {
        platform::Log::write(roomLabel + ": a share from " + sender.value_or("(nobody)")
            + " ignored: the account may not share");
        restoreStoredSharer(sharer);
        return false;
    }
    // Checked after the right, so a refused account is logged as such; a running share then
    // refuses even an allowed account.
    if (!platform::isMissingOptionalText(sharer)) {
        // Both dereferences hold: mayStartShare refused a missing sender, and this branch requires
        // a sharer.
        platform::Log::write(roomLabel + ": a share from " + *sender + " ignored: " + *sharer + " shares");
        restoreStoredSharer(sharer);
        return false;
    }
    return true;
}

bool acceptStoredShareStop(
    const QVSecretKeyManager& lesson, const Text& sharer, bool localUserShares, const std::string& roomLabel)
{
    auto sender = QVAccount::getShareUserID();
    if (mayStopShare(lesson, sender, sharer, localUserShares))
        return true;
    platform::Log::write(roomLabel + ": stop of a share from " + sender.value_or("(nobody)") + " ignored");
    restoreStoredSharer(sharer);
    return false;
}

} // namespace RoomCommandRights
