/*
 * Tracks wrong lesson codes per source and in one shared bucket. waitBeforeTry() only reads both,
 * recomputing the shared share with sharedLeft(), while failed() charges both. A caller that
 * judges and counts a try as one step must therefore call both under one lock.
 */
#include "tools/lesson-service/LoginAttempts.h"

#include <algorithm>

namespace lessonservice {

std::int64_t LoginAttempts::waitOf(const Failures& failures, std::int64_t now)
{
    if (failures.count < kFreeFailures || now - failures.last >= kForgetAfterSeconds)
        return 0;
    // Waits double past the free failures: count 5 waits 1 second after the last failure, 6 waits
    // 2, 13 waits 256, and 14 on hit the 300-second cap. The shift stops at 20 so it cannot
    // overflow.
    int beyond = std::min(failures.count - kFreeFailures, 20);
    std::int64_t wait = std::min<std::int64_t>(std::int64_t { 1 } << beyond, kLongestWaitSeconds);
    return std::max<std::int64_t>(0, failures.last + wait - now);
}

LoginAttempts::Table::const_iterator LoginAttempts::evictable(std::int64_t now) const
{
    auto oldest = m_sources.end();
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it)
        if (waitOf(it->second, now) == 0 && (oldest == m_sources.end() || it->second.last < oldest->second.last))
            oldest = it;
    return oldest;
}

std::int64_t LoginAttempts::shortestWait(std::int64_t now) const
{
    std::int64_t shortest = kLongestWaitSeconds;
    for (const auto& [source, failures] : m_sources)
        shortest = std::min(shortest, waitOf(failures, now));
    return shortest;
}

std::int64_t LoginAttempts::sharedLeft(std::int64_t now) const
{
    if (now <= m_refilledAt)
        return m_shared;
    // The elapsed seconds are capped before multiplying, so a long gap cannot overflow.
    auto seconds = std::min<std::int64_t>(now - m_refilledAt, kWrongCodeBurst);
    return std::min(kWrongCodeBurst, m_shared + seconds * kWrongCodesPerSecond);
}

std::int64_t LoginAttempts::waitBeforeTry(const std::string& source, std::int64_t now) const
{
    auto found = m_sources.find(source);
    if (found != m_sources.end()) {
        auto wait = waitOf(found->second, now);
        bool hasFailed = found->second.count > 0 && now - found->second.last < kForgetAfterSeconds;
        // The share over all sources frees up every second.
        return hasFailed && sharedLeft(now) < 1 ? std::max<std::int64_t>(wait, 1) : wait;
    }
    if (m_sources.size() < kMaxSources)
        return 0;
    // A full table: an unknown source waits until a known one's wait is over,
    // so that new addresses cannot push waiting ones out.
    return shortestWait(now);
}

void LoginAttempts::failed(const std::string& source, std::int64_t now)
{
    // The shared share is charged even when the source cannot be recorded below.
    m_shared = std::max<std::int64_t>(0, sharedLeft(now) - 1);
    m_refilledAt = std::max(m_refilledAt, now);
    auto found = m_sources.find(source);
    if (found == m_sources.end()) {
        if (m_sources.size() >= kMaxSources) {
            auto room = evictable(now);
            if (room == m_sources.end())
                return;
            m_sources.erase(room);
        }
        found = m_sources.emplace(source, Failures {}).first;
    }
    // After kForgetAfterSeconds without a failure the count starts again, so this failure is the
    // first.
    if (now - found->second.last >= kForgetAfterSeconds)
        found->second.count = 0;
    ++found->second.count;
    found->second.last = now;
}

} // namespace lessonservice
