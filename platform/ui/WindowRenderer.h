#pragma once

#include "platform/foundation/Geometry.h"

#include <cairo.h>

#include <filesystem>

namespace platform {

class Menu;
class Painter;
class View;
class Window;

// Draws a view and its subviews, with their layer properties, into a painter
// set up in the view's superview's coordinates.
void renderView(View& view, Painter& painter);
// Draws a whole window (background, views, an attached sheet) into a painter
// set up in window coordinates (origin at the bottom left).
void renderWindow(Window& window, Painter& painter);
// Brings `image`, a Cairo image surface of the window's size at one pixel
// per point (top row first), up to date with a display of the window: only
// the area that changed is cleared and drawn again, unless the image holds
// no frame yet. Answers the rectangle of pixels drawn (origin at the top left).
Rect redrawWindowImage(Window& window, cairo_surface_t* image, bool imageHoldsFrame);
// Writes a window as a PNG at `scale` pixels per point (0: its screen's scale).
// False, with a log line, when the file cannot be written.
bool renderWindowToPng(Window& window, const std::filesystem::path& path, double scale = 0);
// Writes a menu as it looks when popped up (dark when it asks for it).
bool renderMenuToPng(Menu& menu, const std::filesystem::path& path, double scale = 1);

} // namespace platform
