#pragma once

#include "platform/foundation/Geometry.h"

#include <cairo.h>

namespace platform {
class Window;
}

namespace platform::x11 {

// Draws `window` into `context`, whose origin is the top left of `shown` (the
// part of the window's frame on display, in screen coordinates) in pixels,
// as the layer draws it everywhere else.
void paintWindow(cairo_t* context, Window& window, const Rect& shown);

} // namespace platform::x11
