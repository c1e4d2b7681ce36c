#pragma once

#include <cairo.h>

#include <vector>

namespace platform::x11 {

// One horizontal run of pixels that show something.
struct PixelRun {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    bool operator==(const PixelRun&) const = default;
};

// The runs of a frame's pixels whose alpha is not zero, row by row. Without
// a compositor a window that is not opaque is cut to these, so that its
// clear parts show what lies below instead of black.
std::vector<PixelRun> visibleRuns(cairo_surface_t* frame);

} // namespace platform::x11
