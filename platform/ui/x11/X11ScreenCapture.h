#pragma once

#include "platform/ui/ScreenPixels.h"
#include "platform/ui/x11/ScreenLayout.h"

#include <optional>

namespace platform::x11 {

class X11Connection;

// Reads what the X server shows in a rectangle of the root window, every
// program's windows included. The rectangle is cut to the root window;
// nothing when that leaves nothing or the server refuses.
std::optional<ScreenPixels> captureRootPixels(X11Connection& connection, PixelRect rect);

} // namespace platform::x11
