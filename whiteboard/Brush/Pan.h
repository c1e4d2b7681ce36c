#pragma once

#include "platform/foundation/Geometry.h"

// One stroke input sample: a point in the canvas (points, origin at its
// top-left, y growing downwards) and a pressure factor.
struct Pan {
    platform::Point point;
    double force { 1 };

    bool operator==(const Pan&) const = default;

    // A mouse sample at `location` in the view's own coordinates (origin at
    // the bottom-left) of a view `viewHeight` points high; a mouse always
    // presses with force 1.
    static Pan fromViewLocation(platform::Point location, double viewHeight)
    {
        return { { location.x, viewHeight - location.y }, 1.0 };
    }
};
