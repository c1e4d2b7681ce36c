#include "tools/lesson-service/MessagingTokens.h"

#include "tools/lesson-service/RandomToken.h"

namespace lessonservice {

namespace {

// A user id as the lesson file writes it, in text or as a number.
std::optional<std::string> userIdOf(const Json& value)
{
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
        return value.get<std::string>();
    if (value.is_number_integer())
        return value.dump();
    return std::nullopt;
}

} // namespace

MessagingTokens MessagingTokens::generate(const LessonFile& lesson)
{
    MessagingTokens tokens;
    auto add = [&tokens](const Json* value) {
        if (!value)
            return;
        if (auto userId = userIdOf(*value); userId && !tokens.m_tokens.contains(*userId))
            tokens.m_tokens.emplace(*userId, randomToken());
    };
    auto member = [](const Json& object, const char* key) -> const Json* {
        auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    };
    for (const auto& [meetingId, meeting] : lesson.meetings) {
        for (const char* role : { "teacher_id", "student_id", "assistant_id" })
            add(member(meeting, role));
        if (auto users = member(meeting, "user_list"); users && users->is_array()) {
            for (const auto& user : *users) {
                if (user.is_object())
                    add(member(user, "uid"));
            }
        }
    }
    for (const auto& [code, login] : lesson.codes)
        add(member(login, "user_id"));
    return tokens;
}

std::optional<std::string> MessagingTokens::tokenOf(std::string_view userId) const
{
    auto found = m_tokens.find(userId);
    if (found == m_tokens.end())
        return std::nullopt;
    return found->second;
}

} // namespace lessonservice
