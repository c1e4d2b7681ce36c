#pragma once

#include "platform/rtc/RtcVideoPicture.h"

#include <cstdint>
#include <vector>

namespace platform {

// The synthetic camera picture: colour bars tinted by the user id, with the
// id written in large digits across the middle, so that a snapshot shows
// whose video a view holds. A shared screen is a pale desktop with one
// window on it, under the same id band, so a snapshot also tells a share
// from a camera. Pixels are 32-bit ARGB (0xAARRGGBB), row by row.
class CameraTestPattern {
public:
    // The picture laid into a view of `width` by `height` pixels: cropped to
    // fill it (hidden mode) or fitted inside it with black bars (fit mode),
    // mirrored left to right when the picture says so.
    static std::vector<std::uint32_t> render(const RtcVideoPicture& picture, int width, int height);

    // The colour of the frame's pixel at (x, y) of a frame of `frame` size.
    // `testSource` tells the machine's test cameras apart: the second one
    // shows the bars in reverse order.
    static std::uint32_t framePixel(std::uint64_t uid, Size frame, int x, int y,
        RtcVideoSource source = RtcVideoSource::Camera, int testSource = 1);
};

} // namespace platform
