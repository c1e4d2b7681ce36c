#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <filesystem>
#include <string>

namespace lessonservice {

// The messaging broker's access rules for the lesson file's users (a
// mosquitto acl_file): one section per user, naming the topics of his own
// lessons only, so that a user reads and writes nothing of a lesson he is
// not in. A user:
//   - publishes his own presence, and reads the presence of the users who
//     share a meeting with him;
//   - publishes his own membership and messages in the channels of his
//     meetings, and reads everybody's there;
//   - sends peer messages to the users who share a meeting with him (and to
//     himself), and reads those addressed to him.
// Each user thus leaves at most one retained message per topic he may write
// (his presence and one membership per meeting), each no larger than the
// broker's message limit. Topics follow the client's scheme
// (lesson/v1/<app>/...), each value one percent-encoded level.
class BrokerAclFile {
public:
    // The whole file's text; `appId` is the application id of the lesson's
    // configuration. Users whose ids the broker cannot take as they stand
    // are left out (they cannot log in there either).
    static std::string text(const LessonFile& lesson, const std::string& appId);
    // Writes the text to `path`, readable by the owner only, replacing the
    // file at once. False, with `error` set, when it cannot.
    static bool write(const std::filesystem::path& path, const LessonFile& lesson, std::string& error);
};

} // namespace lessonservice
