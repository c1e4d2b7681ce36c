/*
 * Keeps, per user and meeting, the login that started the lesson last. started() and takeBack()
 * move that holder and isDisplaced() compares against it, while addTo() and takeJson() carry the
 * map through the login-token JSON.
 */
#include "tools/lesson-service/LessonStarts.h"

#include <vector>

namespace lessonservice {

namespace {

constexpr const char* kStartedKey { "started" };

} // namespace

std::optional<std::string> LessonStarts::started(
    const std::string& userId, const std::string& meetingId, const std::string& login)
{
    // operator[] makes an empty entry for a first start, which reads as no earlier start:
    // started(u, m, "A") returns nothing, then started(u, m, "B") returns "A".
    auto& newest = m_newest[{ userId, meetingId }];
    std::optional<std::string> previous;
    if (!newest.empty())
        previous = std::move(newest);
    newest = login;
    return previous;
}

void LessonStarts::takeBack(const std::string& userId, const std::string& meetingId, const std::string& login,
    const std::optional<std::string>& previous)
{
    auto newest = m_newest.find({ userId, meetingId });
    // Only the start being undone is taken back: after A, B, then C, taking back B changes
    // nothing.
    if (newest == m_newest.end() || newest->second != login)
        return;
    if (previous)
        newest->second = *previous;
    else
        m_newest.erase(newest);
}

bool LessonStarts::isDisplaced(const std::string& userId, const std::string& meetingId, const std::string& login) const
{
    auto newest = m_newest.find({ userId, meetingId });
    return newest != m_newest.end() && newest->second != login;
}

void LessonStarts::addTo(Json& loginTokens) const
{
    for (const auto& [lesson, login] : m_newest) {
        const auto& [userId, meetingId] = lesson;
        auto entry = loginTokens.find(login);
        // Logins missing from the token object, or held by another user, get no "started" list.
        if (entry == loginTokens.end() || !entry->is_object() || entry->value("user", std::string()) != userId)
            continue;
        (*entry)[kStartedKey].push_back(meetingId);
    }
}

bool LessonStarts::takeJson(const Json& loginTokens, const LoginTokens& tokens, std::int64_t now)
{
    if (!loginTokens.is_object())
        return false;
    // All entries are checked before any is taken, so a bad file changes nothing.
    std::vector<std::pair<std::string, std::string>> taken; // login, meeting
    for (const auto& [login, entry] : loginTokens.items()) {
        if (!entry.is_object() || !entry.contains(kStartedKey))
            continue;
        const auto& meetings = entry[kStartedKey];
        if (!meetings.is_array())
            return false;
        for (const auto& meeting : meetings) {
            if (!meeting.is_string() || meeting.get_ref<const std::string&>().empty())
                return false;
            taken.push_back({ login, meeting.get<std::string>() });
        }
    }
    for (const auto& [login, meetingId] : taken)
        if (auto userId = tokens.userOf(login, now); userId)
            m_newest[{ *userId, meetingId }] = login;
    return true;
}

} // namespace lessonservice
