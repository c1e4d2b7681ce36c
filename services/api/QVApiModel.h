#pragma once

#include "services/api/models/MediaServerAccess.h"
#include "services/api/models/QVClassDataModel.h"
#include "services/api/models/RenewedLessonAccess.h"
#include "services/api/models/QVSetConfigData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The lesson service's API calls. Each builds its body, stores what the
// answer brings (account, lesson keys, configuration) and then reports
// through its completion, which runs once: on the main thread for the
// asynchronous calls, on the calling thread for the configuration.
// A missing argument leaves its key out of the body.
class QVApiModel {
public:
    using Text = std::optional<std::string>;
    using AccessCompletion = std::function<void(bool succeeded, std::shared_ptr<QVClassDataModel> model)>;

    // Presence actions of agoraUserStatusLog.
    enum class PresenceAction : std::int64_t { Enter = 0, Exit = 1, NetworkError = 2 };

    // "Init/getPCConfig", synchronous: any answer hands its data to the
    // configuration store and completes with true; no answer with false.
    static void initConfigGet(const std::function<void(bool succeeded, std::optional<QVSetConfigData> config)>& completion);
    // "User/loginCode" {"code"}: an answer with data is stored in the account
    // (with the code as the last lesson code) and completes with true.
    static void loginSystem(const Text& code, std::function<void(bool succeeded)> block);
    // "Meeting/userAccess" {"meeting_id"}: any successful answer, even one
    // without data, replaces the lesson keys and the encoder settings and
    // completes with true.
    static void userAccessClassRoom(const Text& meetingId, AccessCompletion block);
    // The same on the path chosen by the stored identity: "0" (or none)
    // "Meeting/studentAccess", "3" "Meeting/assistantAccess", any other
    // "Meeting/teacherAccess".
    static void joinClaseeRoom(const Text& meetingId, AccessCompletion block);
    // "Meeting/userAccess" {"meeting_id"} again during a lesson, for a fresh
    // media server access. `currentToken`, the media token in use, is sent
    // as "sfu_token" (empty when there is none): while it holds, the service
    // renews it without putting its session out; a media server it cannot
    // reach is a failure. Of the lesson's keys only the messaging token is
    // stored, when the answer has one. Completes with the answer's media
    // server part, or nothing when no answer with data came.
    static void renewMediaServerAccess(const Text& meetingId, const Text& currentToken,
        std::function<void(std::optional<MediaServerAccess> access)> block);
    // The same for a fresh messaging token (also stored): completes with the
    // whole renewed access, whose media part the caller hands to the running
    // media session, or nothing when no answer with a messaging token came.
    static void renewMessagingAccess(const Text& meetingId, const Text& currentMediaToken,
        std::function<void(std::optional<RenewedLessonAccess> access)> block);
    // "Log/agoraLog", fire and forget: "meeting_id", "target_uid",
    // "upload_uid", "action" in this order; a missing value drops its key and
    // every key after it. Action codes other than the three send "action": "".
    static void agoraUserStatusLog(const Text& meetingId, const Text& targetUID, const Text& uploadUID,
        std::int64_t action);

    static std::string actionText(std::int64_t action);

    // Logging out asks nothing of the lesson service; the callback is not called.
    static void logoutSystem(const std::function<void()>&) { }
};
