#pragma once

#include <cstdint>

namespace platform {

// How one peer's media transport is doing, from webrtcbin's statistics.
// Loss is a fraction (0..1); the bitrate is in bits per second, sent by a
// publisher and received by a subscriber.
struct TransportStats {
    double packetLoss { 0 };
    double roundTripSeconds { 0 };
    double jitterSeconds { 0 };
    std::int64_t bitrate { 0 };
    bool connected { false };
};

} // namespace platform
