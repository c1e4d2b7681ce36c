#pragma once

#include "platform/rtc/webrtc/TransportStats.h"

#include <optional>

namespace platform {

// The kit's quality numbers: 0 unknown, 1 excellent, 2 good, 3 poor, 4 bad,
// 5 very bad, 6 down.
class NetworkQualityScale {
public:
    static constexpr int kUnknown = 0;
    static constexpr int kDown = 6;

    // A transport's quality from its loss and round trip; a transport that
    // is not connected is down once it has been up, unknown before.
    static int fromStats(const TransportStats& stats, bool wasConnected);
    // The network probe: how long the server took to answer, or no answer.
    static int fromProbe(std::optional<double> answerSeconds);
};

} // namespace platform
