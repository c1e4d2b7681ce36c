/*
 * Gives each user id that a lesson names one random messaging token, and can carry tokens over
 * between runs through a file. generate gathers the ids from every meeting's role fields and user
 * list and from every code's login. keptIn starts from that fresh set, puts the stored token in
 * place of the new one for each id both share, and writes the result back before returning it.
 */
#include "tools/lesson-service/MessagingTokens.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/PrivateFile.h"
#include "tools/lesson-service/RandomToken.h"

namespace lessonservice {

namespace {

// A user id as the lesson file writes it, in text or as a number.
std::optional<std::string> userIdOf(const Json& value)
{
    // Integer ids come back as their decimal text, so 42 and "42" name the same user; an empty
    // string, a float or any other kind names none.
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
        // The first token an id gets stays, so an id named in several meetings, or also by a code,
        // draws random bytes only once.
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

std::optional<MessagingTokens> MessagingTokens::keptIn(const LessonFile& lesson, const std::filesystem::path& file, std::string& error)
{
    constexpr std::uintmax_t kMaxFileBytes { 16 * 1024 * 1024 };
    auto tokens = generate(lesson);
    if (auto text = readPrivateFile(file, kMaxFileBytes, error)) {
        // {"<user id>": "<token>"}, as written below.
        auto json = platform::parseJson(*text);
        if (!json || !json->is_object()) {
            error = file.string() + " does not hold messaging tokens";
            return std::nullopt;
        }
        for (const auto& [userId, token] : json->items()) {
            // One bad entry refuses the whole file, even when it belongs to an id that the lesson
            // does not name.
            if (!token.is_string() || token.get_ref<const std::string&>().empty()) {
                error = file.string() + " does not hold messaging tokens";
                return std::nullopt;
            }
            // Ids the file holds but the lesson no longer names are dropped: with stored 7 and 9
            // and a lesson naming 7 and 12, 7 keeps its token, 12 has a new one, and 9 is not
            // written back.
            if (auto user = tokens.m_tokens.find(userId); user != tokens.m_tokens.end())
                user->second = token.get<std::string>();
        }
    } else if (!error.empty()) {
        return std::nullopt;
    }
    if (!replacePrivateFile(file, Json(tokens.m_tokens).dump(), error))
        return std::nullopt;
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
