#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// How a decoder's samples make colours: the matrix of its colour standard
// and the range its samples span, in 16.16 fixed point.
struct YuvColours {
    int lumaOffset;
    int luma;
    int crToRed;
    int cbToGreen;
    int crToGreen;
    int cbToBlue;

    // BT.601 or BT.709, in studio range (luma 16..235) or full range (0..255).
    static constexpr YuvColours of(bool bt709, bool fullRange)
    {
        if (bt709)
            return fullRange ? YuvColours { 0, 65536, 103206, -12276, -30679, 121609 }
                             : YuvColours { 16, 76309, 117489, -13975, -34925, 138438 };
        return fullRange ? YuvColours { 0, 65536, 91881, -22553, -46802, 116130 }
                         : YuvColours { 16, 76309, 104597, -25675, -53279, 132201 };
    }
};

// A picture as a video decoder gives it: 8-bit luma at full size and the two
// chroma planes (Cb, then Cr) at half its width and height, with the colours
// its stream declares (BT.601 studio range unless told otherwise). The planes
// stay where the decoder wrote them; `owner` keeps them there, unchanged, for
// as long as it lives.
struct VideoPlanes {
    std::array<const std::uint8_t*, 3> data {};
    std::array<int, 3> stride {};
    std::shared_ptr<const void> owner;
    YuvColours colours { YuvColours::of(false, false) };

    // The 0xFFRRGGBB colour at (x, y), each chroma sample taken by the four
    // luma samples it covers.
    std::uint32_t argb(int x, int y) const
    {
        return argbOf(colours, data[0][static_cast<std::ptrdiff_t>(y) * stride[0] + x],
            data[1][static_cast<std::ptrdiff_t>(y / 2) * stride[1] + x / 2],
            data[2][static_cast<std::ptrdiff_t>(y / 2) * stride[2] + x / 2]);
    }

    // Samples to an opaque full-range RGB colour, each channel held to 0..255.
    static std::uint32_t argbOf(const YuvColours& colours, int luma, int cb, int cr)
    {
        int l = (luma - colours.lumaOffset) * colours.luma;
        int u = cb - 128;
        int v = cr - 128;
        auto channel = [](int value) { return static_cast<std::uint32_t>(std::clamp((value + 32768) >> 16, 0, 255)); };
        return 0xFF000000u | channel(l + colours.crToRed * v) << 16
            | channel(l + colours.cbToGreen * u + colours.crToGreen * v) << 8 | channel(l + colours.cbToBlue * u);
    }
};

// One decoded or captured picture, `width` by `height`. Its pixels are
// either 32-bit ARGB (0xAARRGGBB), row by row from the top, `width * height`
// of them, or, for a decoded one, the decoder's own planes (`planes`, and
// `pixels` empty).
struct VideoFrame {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels;
    std::optional<VideoPlanes> planes {};

    // Whether the picture holds all its pixels, in either form.
    bool isComplete() const
    {
        return width > 0 && height > 0
            && (planes ? true : pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    std::uint32_t pixel(int x, int y) const
    {
        return planes ? planes->argb(x, y) : pixels[static_cast<std::size_t>(y) * width + x];
    }
};

} // namespace platform
