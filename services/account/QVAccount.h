#pragma once

#include "services/api/models/QVLoginDataModel.h"

#include <optional>
#include <string>

// The login and room values that outlast a window, each under its own key of
// the defaults store. Every getter follows the missing rule of
// QVUserDefaults: the empty text for a blanked value, nothing for a value
// never written. Every setter saves at once; nothing removes the key.
class QVAccount {
public:
    using Text = std::optional<std::string>;

    static Text getToken();
    static Text getUserID();
    static Text getUserIdentity();
    static Text getMeetingID();
    static Text getShare();
    static Text getLatestLoginAccount();
    static Text getShareUserID();
    static Text getMuteAllUserID();
    static Text getUserJoinClassTime();
    // Whether the stored own video stream state reads as the integer 1.
    static bool getUserVideoStreamStatus();

    static void saveToken(const Text& value);
    static void saveUserID(const Text& value);
    static void saveUserIdentity(const Text& value);
    static void saveMeetingID(const Text& value);
    static void saveShare(const Text& value);
    static void saveLatestLoginAccount(const Text& value);
    static void saveShareUserID(const Text& value);
    static void saveMuteAllUserID(const Text& value);
    static void saveUserJoinClassTime(const Text& value);
    static void saveUserVideoStreamStatus(const Text& value);

    // Stores a login answer: token, identity, user id, meeting id and the
    // screen-sharing permission of its config part, in that order; a missing
    // value (or config part) removes its key. Nothing is written for no answer.
    static void saveAccountInfo(const std::optional<QVLoginDataModel>& info);
    // A login answer rebuilt from the stored values.
    static QVLoginDataModel getAccountInfo();

    // Blanks the lesson values when a lesson is left. The last lesson code and
    // the media application id stay.
    static void removeUserAllInfo();
};
