#pragma once

#include "platform/rtc/webrtc/TransportStats.h"
#include "platform/rtc/webrtc/WebRtcSession.h"

#include <chrono>
#include <optional>

namespace platform {

// Turns webrtcbin's running totals into a peer's transport figures: the
// bitrate and the loss over the time since the previous request (since the
// start for the first one). Main thread.
class TransportMeter {
public:
    TransportStats sentStats(const WebRtcCounters& counters);
    TransportStats receivedStats(const WebRtcCounters& counters);

private:
    struct Sample {
        std::chrono::steady_clock::time_point time;
        std::int64_t bytes { 0 };
        std::int64_t packetsReceived { 0 };
        std::int64_t packetsLost { 0 };
    };
    std::int64_t bitrateSince(const Sample& now);

    std::chrono::steady_clock::time_point m_started { std::chrono::steady_clock::now() };
    std::optional<Sample> m_last;
};

} // namespace platform
