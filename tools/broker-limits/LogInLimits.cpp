#include "tools/broker-limits/LogInLimits.h"

#include <algorithm>

namespace brokerlimits {

namespace {

// Past this many users with a bucket that is not full, those that have
// refilled meanwhile are forgotten, so that the map stays as small as the
// users who really log in often.
constexpr std::size_t kPruneAbove { 1024 };

} // namespace

bool LogInLimits::admit(std::string_view user, double now)
{
    auto found = m_users.find(user);
    if (found == m_users.end()) {
        if (m_users.size() >= kPruneAbove)
            forgetFullBuckets(now);
        found = m_users.emplace(std::string(user), Bucket { m_limits.burstLogIns, now }).first;
    }
    auto& bucket = found->second;
    double elapsed = std::max(0.0, now - bucket.last);
    bucket.last = now;
    bucket.logIns = std::min(m_limits.burstLogIns, bucket.logIns + elapsed * m_limits.logInsPerSecond);
    if (bucket.logIns < 1) {
        m_report.count(user);
        return false;
    }
    bucket.logIns -= 1;
    return true;
}

void LogInLimits::refund(std::string_view user)
{
    auto found = m_users.find(user);
    if (found == m_users.end())
        return;
    found->second.logIns += 1;
    if (found->second.logIns >= m_limits.burstLogIns)
        m_users.erase(found);
}

void LogInLimits::forgetFullBuckets(double now)
{
    std::erase_if(m_users, [&](const auto& entry) {
        const auto& bucket = entry.second;
        return bucket.logIns + std::max(0.0, now - bucket.last) * m_limits.logInsPerSecond >= m_limits.burstLogIns;
    });
}

} // namespace brokerlimits
