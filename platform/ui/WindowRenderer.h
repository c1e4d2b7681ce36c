#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/ScreenPixels.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// Cairo stays private to the windowing layer; callers pass its image through.
typedef struct _cairo_surface cairo_surface_t;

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
// Brings `image` up to date with a display of the window: only the area that
// changed is cleared and drawn again, unless the image holds no frame yet.
// The image shows `shown`, the part of the window's frame on display (screen
// coordinates), at one pixel per point, top row first. Answers the rectangle
// of pixels drawn (origin at the image's top left).
Rect redrawWindowImage(Window& window, cairo_surface_t* image, bool imageHoldsFrame, const Rect& shown);
// Draws `windows`, listed back to front, as they overlap on screen: the
// picture of `screenRect` (screen coordinates) at `scale` pixels per point,
// over an opaque `desktop` colour (0xAARRGGBB).
ScreenPixels renderScreenRect(const std::vector<std::shared_ptr<Window>>& windows, const Rect& screenRect,
    double scale, std::uint32_t desktop);
// Writes a window as a PNG at `scale` pixels per point (0: its screen's scale).
// False, with a log line, when the file cannot be written.
bool renderWindowToPng(Window& window, const std::filesystem::path& path, double scale = 0);
// Draws a popped-up menu into a flipped painter with its origin at the
// menu's top left, with the entry at `highlighted` lit when it can be chosen.
void drawMenu(Menu& menu, Painter& painter, std::optional<std::size_t> highlighted);
// Writes a menu as it looks when popped up (dark when it asks for it).
bool renderMenuToPng(Menu& menu, const std::filesystem::path& path, double scale = 1);

} // namespace platform
