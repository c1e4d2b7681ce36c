/*
 * Issues and holds login tokens: m_tokens maps each token to its user and expiry, and m_byUser
 * lists each user's tokens oldest first. issue(), withdraw() and takeJson() change both together,
 * and issue() relies on every listed token being in m_tokens. toJson() writes the good tokens, and
 * takeJson() reads them back while keeping each user's share.
 */
#include "tools/lesson-service/LoginTokens.h"

#include "tools/lesson-service/RandomToken.h"

#include <algorithm>

namespace lessonservice {

std::string LoginTokens::issue(const std::string& userId, std::int64_t now)
{
    auto& held = m_byUser[userId];
    // Expired tokens go first, then the oldest beyond the user's share.
    while (!held.empty() && (held.size() >= kTokensPerUser || m_tokens.at(held.front()).expiresAt <= now)) {
        m_tokens.erase(held.front());
        held.pop_front();
    }
    auto token = randomToken();
    m_tokens[token] = Issued { userId, now + m_lifetime };
    held.push_back(token);
    return token;
}

void LoginTokens::withdraw(const std::string& token)
{
    auto found = m_tokens.find(token);
    if (found == m_tokens.end())
        return;
    if (auto held = m_byUser.find(found->second.userId); held != m_byUser.end())
        std::erase(held->second, token);
    m_tokens.erase(found);
}

std::optional<std::string> LoginTokens::userOf(const std::string& token, std::int64_t now) const
{
    auto found = m_tokens.find(token);
    // A token is good while now is before expiresAt, and not at it.
    if (found == m_tokens.end() || now >= found->second.expiresAt)
        return std::nullopt;
    return found->second.userId;
}

std::vector<std::string> LoginTokens::tokensOf(const std::string& userId, std::int64_t now) const
{
    std::vector<std::string> tokens;
    if (auto held = m_byUser.find(userId); held != m_byUser.end())
        for (const auto& token : held->second)
            if (userOf(token, now))
                tokens.push_back(token);
    return tokens;
}

platform::Json LoginTokens::toJson(std::int64_t now) const
{
    platform::Json out = platform::Json::object();
    for (const auto& [user, held] : m_byUser)
        for (const auto& token : held)
            if (const auto& issued = m_tokens.at(token); issued.expiresAt > now)
                out[token] = { { "user", user }, { "expires_at", issued.expiresAt } };
    return out;
}

bool LoginTokens::takeJson(const platform::Json& json, std::int64_t now)
{
    if (!json.is_object())
        return false;
    std::vector<std::pair<std::string, Issued>> taken;
    for (const auto& [token, entry] : json.items()) {
        // One malformed entry rejects the whole object before anything is taken.
        if (token.empty() || !entry.is_object() || !entry.contains("user") || !entry["user"].is_string()
            || !entry.contains("expires_at") || !entry["expires_at"].is_number_integer())
            return false;
        taken.push_back({ token, Issued { entry["user"].get<std::string>(), entry["expires_at"].get<std::int64_t>() } });
    }
    // Oldest first, so that a user's share keeps his newest.
    std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.second.expiresAt < b.second.expiresAt; });
    for (auto& [token, issued] : taken) {
        // Expired tokens and tokens already held are skipped, so reading the same object twice
        // adds nothing.
        if (issued.expiresAt <= now || m_tokens.contains(token))
            continue;
        auto& held = m_byUser[issued.userId];
        if (held.size() >= kTokensPerUser) {
            m_tokens.erase(held.front());
            held.pop_front();
        }
        held.push_back(token);
        m_tokens[token] = std::move(issued);
    }
    return true;
}

} // namespace lessonservice
