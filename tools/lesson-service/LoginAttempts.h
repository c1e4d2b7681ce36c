#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace lessonservice {

// Failed lesson-code log-ins per source address, so that codes cannot be
// guessed by trying them all: after kFreeFailures a source waits before its
// next try, twice as long after each further failure (at most
// kLongestWaitSeconds). A source that fails no more for kForgetAfterSeconds
// starts afresh. The table holds at most kMaxSources sources; when full, the
// one that failed longest ago makes room. Not thread-safe.
class LoginAttempts {
public:
    static constexpr int kFreeFailures { 5 };
    static constexpr std::int64_t kLongestWaitSeconds { 300 };
    static constexpr std::int64_t kForgetAfterSeconds { 900 };
    static constexpr std::size_t kMaxSources { 4096 };

    // Seconds the source must still wait before it may try (0: it may now).
    std::int64_t waitBeforeTry(const std::string& source, std::int64_t now) const;
    void failed(const std::string& source, std::int64_t now);

    std::size_t size() const { return m_sources.size(); }

private:
    struct Failures {
        int count { 0 };
        std::int64_t last { 0 };
    };
    std::map<std::string, Failures> m_sources;
};

} // namespace lessonservice
