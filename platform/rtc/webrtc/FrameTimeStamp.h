#pragma once

#include "platform/rtc/webrtc/VideoFrame.h"

#include <cstdint>
#include <optional>

namespace platform {

// A time in milliseconds written into a picture as a band of large black and
// white blocks along its top, coarse enough to come through VP8 at low
// bitrates. The sender stamps the capture time, the receiver reads it back
// from the decoded frame and subtracts it from its own clock.
class FrameTimeStamp {
public:
    // Milliseconds of CLOCK_MONOTONIC: one clock for every process of a machine.
    static std::int64_t nowMillis();

    // Writes the low 40 bits of `millis`; a picture too small for the band is left alone.
    static void draw(VideoFrame& frame, std::int64_t millis);
    // The stamp, or nothing when the band is missing or unreadable. The high
    // bits come from the reader's own clock, so a stamp read within about
    // 17 years of being drawn is whole.
    static std::optional<std::int64_t> read(const VideoFrame& frame);
};

} // namespace platform
