#pragma once

#include "tools/lesson-service/LineLog.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace lessonservice {

// How much of the service's log each source may fill: a bucket of lines and
// one of bytes per source address, refilled every second up to a burst, so
// that a source calling as fast as it can adds a bounded amount per second.
// What did not fit is counted, per source and in all. The table holds at most
// kMaxSources sources; when full, the one seen longest ago makes room.
// Over all sources together the log takes only kAllLinesPerSecond lines and
// kAllBytesPerSecond bytes (after a burst), so that many addresses, each
// within its own share, cannot add up to a log that fills the disk; a line
// left out for that is told before its source's next one like any other.
// A source is an address, or an IPv6 /64 (sourceGroupOf). Not thread-safe.
class LogBudget {
public:
    static constexpr std::int64_t kLinesPerSecond { 20 };
    static constexpr std::int64_t kLineBurst { 100 };
    static constexpr std::int64_t kBytesPerSecond { 8 * 1024 };
    static constexpr std::int64_t kByteBurst { 64 * 1024 };
    static constexpr std::size_t kMaxSources { 4096 };
    static constexpr std::int64_t kAllLinesPerSecond { 100 };
    static constexpr std::int64_t kAllLineBurst { 500 };
    static constexpr std::int64_t kAllBytesPerSecond { 32 * 1024 };
    static constexpr std::int64_t kAllByteBurst { 256 * 1024 };

    struct Decision {
        bool log { false };
        // Lines of this source dropped since its last logged line (tell the
        // reader before this one).
        std::int64_t droppedBefore { 0 };
    };
    // Whether a line of `bytes` from `source` may be logged now (Unix seconds).
    Decision take(const std::string& source, std::size_t bytes, std::int64_t now);

    std::int64_t droppedLines() const { return m_droppedLines; }
    std::int64_t droppedBytes() const { return m_droppedBytes; }

private:
    struct Bucket {
        std::int64_t lines { kLineBurst };
        std::int64_t bytes { kByteBurst };
        std::int64_t refilledAt { 0 };
        std::int64_t dropped { 0 };

        // Adds what the seconds up to `now` bring, up to the bursts.
        void refill(std::int64_t now, std::int64_t linesPerSecond, std::int64_t lineBurst, std::int64_t bytesPerSecond,
            std::int64_t byteBurst);
    };
    std::map<std::string, Bucket> m_sources;
    Bucket m_all { kAllLineBurst, kAllByteBurst, 0, 0 };
    std::int64_t m_droppedLines { 0 };
    std::int64_t m_droppedBytes { 0 };
};

// Hands `line` to `log` as `decision` allows, after a note of the lines
// dropped before it: "<prefix>(N more lines <whose> were not logged: too
// many, too fast)".
void logAsDecided(const LogBudget::Decision& decision, const std::string& prefix, const std::string& whose,
    const std::string& line, const LineLog& log);

} // namespace lessonservice
