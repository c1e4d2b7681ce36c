/*
 * Charges each logged line against its source's bucket and against the bucket shared by all
 * sources, both refilled by whole elapsed seconds. logAsDecided() then writes the dropped-lines
 * note and the line.
 */
#include "tools/lesson-service/LogBudget.h"

#include <algorithm>

namespace lessonservice {

void LogBudget::Bucket::refill(std::int64_t now, std::int64_t linesPerSecond, std::int64_t lineBurst,
    std::int64_t bytesPerSecond, std::int64_t byteBurst)
{
    if (now > refilledAt) {
        // The elapsed seconds are capped before multiplying, so a long gap cannot overflow; every
        // burst is reached long before the cap.
        auto seconds = std::min<std::int64_t>(now - refilledAt, byteBurst);
        lines = std::min(lineBurst, lines + seconds * linesPerSecond);
        bytes = std::min(byteBurst, bytes + seconds * bytesPerSecond);
    }
    // A time earlier than the last refill adds nothing and does not move refilledAt back.
    refilledAt = std::max(refilledAt, now);
}

LogBudget::Decision LogBudget::take(const std::string& source, std::size_t bytes, std::int64_t now)
{
    auto found = m_sources.find(source);
    if (found == m_sources.end()) {
        // refilledAt advances on each take(), so the evicted source is the one seen longest ago.
        if (m_sources.size() >= kMaxSources) {
            // A source dropped here starts with a full bucket when it comes
            // back; only as many sources as the table holds gain from it.
            auto oldest = std::min_element(m_sources.begin(), m_sources.end(),
                [](const auto& a, const auto& b) { return a.second.refilledAt < b.second.refilledAt; });
            m_sources.erase(oldest);
        }
        found = m_sources.emplace(source, Bucket { kLineBurst, kByteBurst, now, 0 }).first;
    }
    auto& bucket = found->second;
    bucket.refill(now, kLinesPerSecond, kLineBurst, kBytesPerSecond, kByteBurst);
    m_all.refill(now, kAllLinesPerSecond, kAllLineBurst, kAllBytesPerSecond, kAllByteBurst);
    auto size = static_cast<std::int64_t>(bytes);
    // A line is dropped when either bucket is short, and a dropped line takes nothing. A line
    // above kByteBurst bytes is never logged.
    if (bucket.lines < 1 || bucket.bytes < size || m_all.lines < 1 || m_all.bytes < size) {
        ++bucket.dropped;
        ++m_droppedLines;
        m_droppedBytes += size;
        return {};
    }
    --bucket.lines;
    bucket.bytes -= size;
    --m_all.lines;
    m_all.bytes -= size;
    // E.g. three lines dropped, then one fits: Decision{true, 3}, and the count starts again.
    Decision decision { true, bucket.dropped };
    bucket.dropped = 0;
    return decision;
}

void logAsDecided(const LogBudget::Decision& decision, const std::string& prefix, const std::string& whose,
    const std::string& line, const LineLog& log)
{
    if (!decision.log)
        return;
    if (decision.droppedBefore > 0)
        log(prefix + "(" + std::to_string(decision.droppedBefore) + " more lines " + whose
            + " were not logged: too many, too fast)");
    log(line);
}

} // namespace lessonservice
