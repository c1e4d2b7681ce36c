/*
 * Writes the broker's access rules from the lesson file. Each meeting's users are its participants
 * plus every login code bound to it. Each user with a usable id collects everyone he shares any
 * meeting with, himself included, and the meeting channels he is in. The rules are then written
 * per user from those sets, under a root taken from the application id, and replace the file in
 * one step.
 */
#include "tools/lesson-service/BrokerAclFile.h"

#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/PrivateFile.h"

#include <map>
#include <set>

namespace lessonservice {

namespace {

// One topic level as the client writes it: every byte outside
// [A-Za-z0-9-._~@] as %XX, so no value adds a level or a wildcard.
std::string level(const std::string& value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // Bytes are encoded one at a time, so a multibyte character becomes several escapes: "a/b"
    // gives "a%2Fb" and "#" gives "%23".
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        bool safe = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '@';
        if (safe) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

// The broker matches a log-in name against the rules as it stands.
bool isUsableUserId(const std::string& id) { return !id.empty() && id.size() <= 64 && level(id) == id; }

struct UserRights {
    std::set<std::string> peers; // users sharing a meeting, himself included
    std::set<std::string> channels;
};

} // namespace

std::string BrokerAclFile::text(const LessonFile& lesson, const std::string& appId)
{
    std::map<std::string, UserRights> rights;
    for (const auto& [meetingId, meeting] : lesson.meetings) {
        std::set<std::string> users = LessonAnswers::participantsOf(meeting);
        // Only logins whose meeting_id equals this meeting and that carry a user_id count; a
        // non-text id is taken as its JSON text, so 42 becomes "42".
        for (const auto& [code, login] : lesson.codes)
            if (login.value("meeting_id", Json()) == Json(meetingId) && login.contains("user_id"))
                users.insert(login["user_id"].is_string() ? login["user_id"].get<std::string>() : login["user_id"].dump());
        std::string channel = meeting.value("channel_name", std::string());
        for (const auto& user : users) {
            // Unusable users get no section, but they stay in the set and are skipped again as
            // peers below.
            if (!isUsableUserId(user))
                continue;
            auto& own = rights[user];
            // Every user of a meeting gets all of its users as peers, so one shared meeting is
            // enough for presence and peer messages.
            own.peers.insert(users.begin(), users.end());
            if (!channel.empty())
                own.channels.insert(channel);
        }
    }
    std::string root = "lesson/v1/" + level(appId) + "/";
    std::string text = "# The messaging broker's access rules, written by the lesson service for its lesson\n"
                       "# file: each user reaches only the topics of his own lessons.\n";
    // std::map orders the sections by user id, so the same lesson always gives the same text.
    for (const auto& [user, own] : rights) {
        text += "\nuser " + user + "\n";
        text += "topic write " + root + "online/" + user + "\n";
        for (const auto& peer : own.peers) {
            if (!isUsableUserId(peer))
                continue;
            text += "topic read " + root + "online/" + level(peer) + "\n";
            // A user writes only under the topics marked as from himself and reads only what is
            // addressed to him.
            text += "topic write " + root + "peer/" + level(peer) + "/from/" + user + "\n";
            text += "topic read " + root + "peer/" + user + "/from/" + level(peer) + "\n";
        }
        for (const auto& channel : own.channels) {
            std::string prefix = root + "channel/" + level(channel) + "/";
            text += "topic write " + prefix + "member/" + user + "\n";
            // "+" matches exactly one level, and each value is one encoded level, so this reaches
            // every member and nothing deeper.
            text += "topic read " + prefix + "member/+\n";
            text += "topic write " + prefix + "from/" + user + "\n";
            text += "topic read " + prefix + "from/+\n";
        }
    }
    return text;
}

bool BrokerAclFile::write(const std::filesystem::path& path, const LessonFile& lesson, std::string& error)
{
    // A missing or non-text id leaves appId empty, and then no file is written.
    std::string appId = lesson.config.value("agoraAppId", std::string());
    if (appId.empty()) {
        error = "the lesson file's configuration names no application id (\"agoraAppId\") for the broker's rules";
        return false;
    }
    return replacePrivateFile(path, text(lesson, appId), error);
}

} // namespace lessonservice
