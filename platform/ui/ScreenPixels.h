#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// A picture of part of a display, as a person sees it: 32-bit ARGB pixels
// (0xAARRGGBB, opaque), row by row from the top, `width * height` of them.
struct ScreenPixels {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels;
};

} // namespace platform
