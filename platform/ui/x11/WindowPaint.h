#pragma once

#include <cairo.h>

namespace platform {
class Window;
}

namespace platform::x11 {

// Draws `window` into `context`, whose origin is the window's top left in
// pixels, as the layer draws it everywhere else.
void paintWindow(cairo_t* context, Window& window);

} // namespace platform::x11
