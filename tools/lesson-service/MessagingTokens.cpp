#include "tools/lesson-service/MessagingTokens.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace lessonservice {

namespace {

// 192 random bits as hex text.
std::string randomToken()
{
    std::array<unsigned char, 24> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a messaging token");
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (auto byte : bytes) {
        token += hex[byte >> 4];
        token += hex[byte & 0xF];
    }
    return token;
}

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
