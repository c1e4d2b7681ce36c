/*
 * Turns a room message's action text into a write to the account store and a notification. The
 * action is compared by text content, and each matched action posts exactly one notification.
 */
#include "services/realtime/RoomMessageActions.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/account/QVAccount.h"

void RoomMessageActions::apply(const std::string& action, const std::string& sender)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    if (action == StartShareScreen) {
        platform::Log::write("发送分享消息");
        QVAccount::saveShareUserID(sender);
        center.post(RemoteUserStartShareScreenKey);
    } else if (action == StopShareScreen) {
        // Stopping also overwrites the stored sharer with the sender rather than clearing it.
        QVAccount::saveShareUserID(sender);
        center.post(RemoteUserStopShareScreenKey);
    } else if (action == AudioMuteAll) {
        QVAccount::saveMuteAllUserID(sender);
        center.post(AudioMuteAllKey);
    } else if (action == AudioUnmuteAll) {
        QVAccount::saveMuteAllUserID(sender);
        center.post(AudioUnMuteAllKey);
    } else if (action == UserOnline) {
        // Coming online writes nothing to the store; the user id travels in the notification's
        // object instead.
        postUserOnline(sender);
    }
}

void RoomMessageActions::postUserOnline(const std::string& userId)
{
    platform::NotificationCenter::defaultCenter().post(UserOnlineKey, nullptr, { { "userID", userId } });
}
