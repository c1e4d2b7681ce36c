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

    // Writes `millis` (0 up to 2^40, some 34 years) with a check byte; a
    // picture narrower than the band's smallest blocks, or one held in a
    // decoder's planes, is left alone.
    static void draw(VideoFrame& frame, std::int64_t millis);
    // The stamp, or nothing when the band is missing or its check fails.
    static std::optional<std::int64_t> read(const VideoFrame& frame);
};

} // namespace platform
