#include "tools/lesson-service/LoginAttempts.h"

#include <algorithm>

namespace lessonservice {

std::int64_t LoginAttempts::waitBeforeTry(const std::string& source, std::int64_t now) const
{
    auto found = m_sources.find(source);
    if (found == m_sources.end() || found->second.count < kFreeFailures
        || now - found->second.last >= kForgetAfterSeconds)
        return 0;
    int beyond = std::min(found->second.count - kFreeFailures, 20);
    std::int64_t wait = std::min<std::int64_t>(std::int64_t { 1 } << beyond, kLongestWaitSeconds);
    return std::max<std::int64_t>(0, found->second.last + wait - now);
}

void LoginAttempts::failed(const std::string& source, std::int64_t now)
{
    auto found = m_sources.find(source);
    if (found == m_sources.end()) {
        if (m_sources.size() >= kMaxSources) {
            auto oldest = std::min_element(m_sources.begin(), m_sources.end(),
                [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            m_sources.erase(oldest);
        }
        found = m_sources.emplace(source, Failures {}).first;
    }
    if (now - found->second.last >= kForgetAfterSeconds)
        found->second.count = 0;
    ++found->second.count;
    found->second.last = now;
}

} // namespace lessonservice
