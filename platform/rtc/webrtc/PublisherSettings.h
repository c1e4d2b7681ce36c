#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>

namespace platform {

struct PublisherSettings {
    // Whose test pattern the camera shows when the machine has no camera device.
    std::uint64_t uid { 0 };
    Size dimensions { 640, 360 };
    int frameRate { 15 };
    int bitrateKbps { 400 };
    // Draws the capture time into the test pattern (FrameTimeStamp), so a
    // receiver can measure the delay from capture to decoded frame.
    bool stampCaptureTime { false };
};

} // namespace platform
