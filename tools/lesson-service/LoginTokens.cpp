#include "tools/lesson-service/LoginTokens.h"

#include "tools/lesson-service/RandomToken.h"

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

std::optional<std::string> LoginTokens::userOf(const std::string& token, std::int64_t now) const
{
    auto found = m_tokens.find(token);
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

} // namespace lessonservice
