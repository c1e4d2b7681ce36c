/*
 * Turns a transport's loss and round trip, or a probe's answer time, into a quality number: the
 * first row of a fixed table, 1 the best to 5 the worst, whose loss and round-trip limits both lie
 * above the measurement, or kDown when none does.
 */
#include "platform/rtc/janus/NetworkQualityScale.h"

#include <array>

namespace platform {

namespace {

// The best grade whose limits both the loss and the round trip stay under.
struct Grade {
    int quality;
    double maxLoss;
    double maxRoundTrip;
};
constexpr std::array<Grade, 5> kGrades { {
    { 1, 0.01, 0.1 },
    { 2, 0.03, 0.2 },
    { 3, 0.05, 0.4 },
    { 4, 0.10, 0.8 },
    { 5, 0.30, 2.0 },
} };

int graded(double loss, double roundTrip)
{
    for (const auto& grade : kGrades)
        if (loss < grade.maxLoss && roundTrip < grade.maxRoundTrip)
            return grade.quality;
    return NetworkQualityScale::kDown;
}

} // namespace

int NetworkQualityScale::fromStats(const TransportStats& stats, bool wasConnected)
{
    // With no connection, the result is kDown if there was one before and kUnknown if there never
    // was.
    if (!stats.connected)
        return wasConnected ? kDown : kUnknown;
    return graded(stats.packetLoss, stats.roundTripSeconds);
}

int NetworkQualityScale::fromProbe(std::optional<double> answerSeconds)
{
    if (!answerSeconds)
        return kDown;
    // A probe carries no loss figure, so only its answer time grades it: an answer in 0.3 s gives
    // 3.
    return graded(0, *answerSeconds);
}

} // namespace platform
