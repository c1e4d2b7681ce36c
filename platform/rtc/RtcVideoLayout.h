#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/rtc/RtcTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Lays a video frame into a view of `width` by `height` pixels: cropped to
// fill it (hidden mode) or fitted inside it with black bars (fit mode),
// mirrored left to right when asked. `framePixel(x, y)` gives the frame's
// pixel; each view pixel takes the frame pixel under its centre.
class RtcVideoLayout {
public:
    static constexpr std::uint32_t kBlack = 0xFF000000;

    template<typename FramePixel>
    static std::vector<std::uint32_t> render(
        Size frame, RtcRenderMode mode, bool mirrored, int width, int height, const FramePixel& framePixel)
    {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(std::max(0, width) * std::max(0, height)));
        renderInto(pixels.data(), frame, mode, mirrored, width, height, framePixel);
        return pixels;
    }

    // The same into `pixels`, `width * height` of them, every one written:
    // a buffer of an earlier picture is laid anew without being cleared.
    template<typename FramePixel>
    static void renderInto(std::uint32_t* pixels, Size frame, RtcRenderMode mode, bool mirrored, int width, int height,
        const FramePixel& framePixel)
    {
        if (width <= 0 || height <= 0)
            return;
        auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (frame.isEmpty()) {
            std::fill(pixels, pixels + count, kBlack);
            return;
        }

        // Scale of frame pixels to view pixels: cover the view, or fit inside it.
        double scaleX = width / frame.width;
        double scaleY = height / frame.height;
        double scale = mode == RtcRenderMode::Fit ? std::min(scaleX, scaleY) : std::max(scaleX, scaleY);
        double originX = (width - frame.width * scale) / 2;
        double originY = (height - frame.height * scale) / 2;

        // Which frame column each view column takes, worked out once rather
        // than for every pixel; the columns that take one lie side by side.
        // Wider than the pixels, so that writing a pixel cannot change a
        // column the compiler then has to read again.
        std::vector<std::ptrdiff_t> columns(static_cast<std::size_t>(width), -1);
        int firstColumn = width;
        int endColumn = 0;
        for (int x = 0; x < width; ++x) {
            double fx = (x + 0.5 - originX) / scale;
            if (fx < 0 || fx >= frame.width)
                continue;
            int frameX = static_cast<int>(fx);
            if (mirrored)
                frameX = static_cast<int>(frame.width) - 1 - frameX;
            columns[static_cast<std::size_t>(x)] = frameX;
            firstColumn = std::min(firstColumn, x);
            endColumn = x + 1;
        }
        // A frame pixel is read once per row, and a frame row once: a view
        // larger than the frame repeats what it took of the pixel or the
        // row before, which costs less than taking it again when each
        // frame pixel is worked out (converted from a decoder's planes).
        const std::uint32_t* lastRow = nullptr;
        int lastFrameY = -1;
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
            double fy = (y + 0.5 - originY) / scale;
            if (fy < 0 || fy >= frame.height || firstColumn >= endColumn) {
                std::fill(row, row + width, kBlack);
                continue;
            }
            int frameY = static_cast<int>(fy);
            if (lastRow && frameY == lastFrameY) {
                std::copy(lastRow, lastRow + width, row);
                continue;
            }
            std::fill(row, row + firstColumn, kBlack);
            std::ptrdiff_t lastColumn = -1;
            for (int x = firstColumn; x < endColumn; ++x) {
                std::ptrdiff_t column = columns[static_cast<std::size_t>(x)];
                row[x] = column == lastColumn ? row[x - 1] : framePixel(static_cast<int>(column), frameY);
                lastColumn = column;
            }
            std::fill(row + endColumn, row + width, kBlack);
            lastRow = row;
            lastFrameY = frameY;
        }
    }
};

} // namespace platform
