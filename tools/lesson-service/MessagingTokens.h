#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lessonservice {

// The messaging tokens the service hands out: one random token per user,
// made when the service starts, so that each user logs in to the messaging
// broker with a secret of its own (the broker's password file holds them).
// Kept in a file, they outlive the service: one started again beside the
// running broker hands out the tokens the broker took.
class MessagingTokens {
public:
    // A token for every user of every meeting (its user list, teacher,
    // student and assistant) and every user a lesson code logs in.
    static MessagingTokens generate(const LessonFile& lesson);
    // The tokens kept in `file` for the users the lesson names, and new ones
    // for those it has none of, written back (private, replaced whole) before
    // any is handed out. Nothing, with `error` set, when the file is there
    // but is not such a file, or cannot be written.
    static std::optional<MessagingTokens> keptIn(const LessonFile& lesson, const std::filesystem::path& file, std::string& error);

    std::optional<std::string> tokenOf(std::string_view userId) const;
    // User id to token.
    const std::map<std::string, std::string, std::less<>>& all() const { return m_tokens; }

private:
    std::map<std::string, std::string, std::less<>> m_tokens;
};

} // namespace lessonservice
