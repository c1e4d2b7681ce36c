/*
 * Turns the cumulative WebRtcCounters into TransportStats for the interval since the previous
 * call. Each call compares the counters with the sample kept from the last call (on the first
 * call, the start time and zero counts) and then stores the new sample.
 */
#include "platform/rtc/webrtc/TransportMeter.h"

#include <algorithm>

namespace platform {

std::int64_t TransportMeter::bitrateSince(const Sample& now)
{
    auto since = m_last ? m_last->time : m_started;
    std::int64_t bytes = now.bytes - (m_last ? m_last->bytes : 0);
    double seconds = std::chrono::duration<double>(now.time - since).count();
    // Gives zero when no time has passed or the byte count did not grow; 250000 bytes over 2 s
    // gives 1000000 bit/s.
    if (seconds <= 0 || bytes <= 0)
        return 0;
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 8 / seconds);
}

TransportStats TransportMeter::sentStats(const WebRtcCounters& counters)
{
    Sample now { std::chrono::steady_clock::now(), counters.bytesSent, 0, 0 };
    TransportStats stats;
    stats.connected = counters.connected;
    stats.bitrate = bitrateSince(now);
    stats.packetLoss = std::clamp(counters.fractionLost, 0.0, 1.0);
    stats.roundTripSeconds = counters.roundTripSeconds;
    stats.jitterSeconds = counters.jitterSeconds;
    m_last = now;
    return stats;
}

TransportStats TransportMeter::receivedStats(const WebRtcCounters& counters)
{
    Sample now { std::chrono::steady_clock::now(), counters.bytesReceived, counters.packetsReceived, counters.packetsLost };
    TransportStats stats;
    stats.connected = counters.connected;
    stats.bitrate = bitrateSince(now);
    std::int64_t received = now.packetsReceived - (m_last ? m_last->packetsReceived : 0);
    std::int64_t lost = now.packetsLost - (m_last ? m_last->packetsLost : 0);
    // Uses only this interval's packets: 5 lost beside 95 received gives 0.05. With nothing lost,
    // the loss stays at its default.
    if (received + lost > 0 && lost > 0)
        stats.packetLoss = static_cast<double>(lost) / static_cast<double>(received + lost);
    stats.roundTripSeconds = counters.roundTripSeconds;
    stats.jitterSeconds = counters.jitterSeconds;
    m_last = now;
    return stats;
}

} // namespace platform
