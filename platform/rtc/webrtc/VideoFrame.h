#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One decoded or captured picture. Pixels are 32-bit ARGB (0xAARRGGBB), row
// by row from the top, `width * height` of them.
struct VideoFrame {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

} // namespace platform
