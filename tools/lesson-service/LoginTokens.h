#pragma once

#include "platform/foundation/Json.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lessonservice {

// The tokens a lesson-code log-in hands out: a fresh random one on every
// log-in, good for `lifetime` seconds. A user holds at most kTokensPerUser at
// once (a few devices or a client that logs in again); a newer log-in
// replaces his oldest. Not thread-safe.
class LoginTokens {
public:
    static constexpr std::size_t kTokensPerUser { 4 };
    static constexpr std::int64_t kDefaultLifetimeSeconds { 12 * 60 * 60 };

    explicit LoginTokens(std::int64_t lifetimeSeconds = kDefaultLifetimeSeconds)
        : m_lifetime(lifetimeSeconds)
    {
    }
    void setLifetime(std::int64_t seconds) { m_lifetime = seconds; }
    std::int64_t lifetime() const { return m_lifetime; }

    // A new token for `userId`; `now` is Unix seconds.
    std::string issue(const std::string& userId, std::int64_t now);
    // Takes back a token issued and not handed out after all.
    void withdraw(const std::string& token);
    // The user of a token that was issued and has neither expired nor been replaced.
    std::optional<std::string> userOf(const std::string& token, std::int64_t now) const;
    // The user's tokens still good at `now`, oldest first.
    std::vector<std::string> tokensOf(const std::string& userId, std::int64_t now) const;

    // The tokens still good at `now`, for keeping between runs of the
    // service: {"<token>": {"user": "...", "expires_at": <Unix seconds>}}.
    platform::Json toJson(std::int64_t now) const;
    // Takes the tokens of toJson() that are still good at `now` (at most a
    // user's share each); false, taking none, for anything else.
    bool takeJson(const platform::Json& json, std::int64_t now);

private:
    struct Issued {
        std::string userId;
        std::int64_t expiresAt { 0 };
    };
    std::int64_t m_lifetime { kDefaultLifetimeSeconds };
    std::map<std::string, Issued> m_tokens; // token -> whose, until when
    std::map<std::string, std::deque<std::string>> m_byUser; // oldest first
};

} // namespace lessonservice
