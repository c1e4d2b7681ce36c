#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lessonservice {

// The messaging tokens the service hands out: one random token per user,
// made when the service starts, so that each user logs in to the messaging
// broker with a secret of its own (the broker's password file holds them).
class MessagingTokens {
public:
    // A token for every user of every meeting (its user list, teacher,
    // student and assistant) and every user a lesson code logs in.
    static MessagingTokens generate(const LessonFile& lesson);

    std::optional<std::string> tokenOf(std::string_view userId) const;
    // User id to token.
    const std::map<std::string, std::string, std::less<>>& all() const { return m_tokens; }

private:
    std::map<std::string, std::string, std::less<>> m_tokens;
};

} // namespace lessonservice
