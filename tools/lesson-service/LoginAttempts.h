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
// one that failed longest ago among those whose wait is over makes room. A
// source still waiting is never dropped, so a flood of new addresses frees
// nobody: while the table is full of waiting sources, an unknown source waits
// as long as the first of them.
//
// Over all sources, only kWrongCodesPerSecond wrong codes are judged (after a
// burst of kWrongCodeBurst), so that many addresses with their free failures
// each cannot add up to a fast search: once that share is used up, a source
// that has failed before waits until it frees up again. A source with no
// failure is always judged, so that a flood of wrong codes never keeps a
// right one from a user who has not mistyped (the cost: each address of a
// flood gets its first try). A source is an address, or an IPv6 /64
// (sourceGroupOf). Not thread-safe.
class LoginAttempts {
public:
    static constexpr int kFreeFailures { 5 };
    static constexpr std::int64_t kLongestWaitSeconds { 300 };
    static constexpr std::int64_t kForgetAfterSeconds { 900 };
    static constexpr std::size_t kMaxSources { 4096 };
    static constexpr std::int64_t kWrongCodesPerSecond { 5 };
    static constexpr std::int64_t kWrongCodeBurst { 50 };

    // Seconds the source must still wait before it may try (0: it may now).
    std::int64_t waitBeforeTry(const std::string& source, std::int64_t now) const;
    void failed(const std::string& source, std::int64_t now);

    std::size_t size() const { return m_sources.size(); }

private:
    struct Failures {
        int count { 0 };
        std::int64_t last { 0 };
    };
    using Table = std::map<std::string, Failures>;

    static std::int64_t waitOf(const Failures& failures, std::int64_t now);
    // The source that failed longest ago among those whose wait is over.
    Table::const_iterator evictable(std::int64_t now) const;
    // The shortest wait in the table.
    std::int64_t shortestWait(std::int64_t now) const;

    // Wrong codes that may still be judged now over all sources, as of `m_refilledAt`.
    std::int64_t sharedLeft(std::int64_t now) const;

    Table m_sources;
    std::int64_t m_shared { kWrongCodeBurst };
    std::int64_t m_refilledAt { 0 };
};

} // namespace lessonservice
