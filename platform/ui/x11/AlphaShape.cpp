/*
 * Finds the runs of a Cairo ARGB32 image's pixels that have non-zero alpha, row by row. A null
 * surface or any other format gives an empty list.
 */
#include "platform/ui/x11/AlphaShape.h"

#include <cstdint>

namespace platform::x11 {

std::vector<PixelRun> visibleRuns(cairo_surface_t* frame)
{
    std::vector<PixelRun> runs;
    if (!frame || cairo_image_surface_get_format(frame) != CAIRO_FORMAT_ARGB32)
        return runs;
    // Pending drawing must reach the surface's memory before its bytes are read.
    cairo_surface_flush(frame);
    const unsigned char* data = cairo_image_surface_get_data(frame);
    int width = cairo_image_surface_get_width(frame);
    int height = cairo_image_surface_get_height(frame);
    int stride = cairo_image_surface_get_stride(frame);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] >> 24) == 0)
                ++x;
            int start = x;
            // Example: alphas 0, 5, 5, 0, 9 on row y give the runs {1, y, 2} and {4, y, 1}.
            while (x < width && (row[x] >> 24) != 0)
                ++x;
            if (x > start)
                runs.push_back({ start, y, x - start });
        }
    }
    return runs;
}

} // namespace platform::x11
