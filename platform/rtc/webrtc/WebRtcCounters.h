#pragma once

#include <cstdint>

namespace platform {

// What webrtcbin's statistics say about one peer's transport, before the
// owner turns byte counts into a bitrate.
struct WebRtcCounters {
    bool connected { false };
    std::int64_t bytesSent { 0 };
    std::int64_t bytesReceived { 0 };
    std::int64_t packetsReceived { 0 };
    std::int64_t packetsLost { 0 };
    // From the remote end's reports, when it sent any (negative: none).
    double fractionLost { -1 };
    double roundTripSeconds { 0 };
    double jitterSeconds { 0 };
};

// Adds what one webrtcbin statistics reply (a GstStructure, passed as
// void* so that no GStreamer header shows) says to `counters`.
void addStatsCounters(const void* gstStatsReply, WebRtcCounters& counters);

} // namespace platform
