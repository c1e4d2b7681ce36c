#pragma once

#include "services/realtime/RoomNotificationNames.h"

#include <string>

// What an accepted room message does, whichever service carried it: the
// account store learns who shares or who muted everybody, then the room
// hears of it through a notification of the default centre. The store is
// written first, so an observer already reads the sender there.
class RoomMessageActions {
public:
    // The actions a room message can carry.
    static constexpr const char* StartShareScreen = "startShareScreen";
    static constexpr const char* StopShareScreen = "stopShareScreen";
    static constexpr const char* AudioMuteAll = "audioMuteAll";
    static constexpr const char* AudioUnmuteAll = "audioUnmuteAll";
    static constexpr const char* UserOnline = "userOnline";

    // The notifications they become.
    static constexpr const char* RemoteUserStartShareScreenKey = RoomNotificationNames::RemoteUserStartShareScreen;
    static constexpr const char* RemoteUserStopShareScreenKey = RoomNotificationNames::RemoteUserStopShareScreen;
    static constexpr const char* AudioMuteAllKey = RoomNotificationNames::AudioMuteAll;
    static constexpr const char* AudioUnMuteAllKey = RoomNotificationNames::AudioUnMuteAll;
    static constexpr const char* UserOnlineKey = RoomNotificationNames::UserOnline;

    // Acts on `action` from `sender`; an action outside the five does nothing.
    static void apply(const std::string& action, const std::string& sender);
    // Posts "User_Online_Key" with {"userID": userId}.
    static void postUserOnline(const std::string& userId);
};
