#pragma once

namespace platform {
class View;
class Window;
struct Point;
struct Size;
} // namespace platform

// Gives a titled window the look of a borderless tool panel: the three
// standard title buttons hidden, no shadow, the title-bar container taken
// out of the frame view, and the content layer-backed in a grey of
// `white` (0...1). The window keeps its style mask, so it can still become
// key like a titled window.
void makeBorderlessLooking(platform::Window& window, double white);

// Places a pop-up tool window with its bottom-left corner at `origin`
// (screen coordinates), `size` large, and ties `view` to the top of its
// content at that size. Placing it again replaces the ties.
void placeToolPopUp(platform::Window& window, platform::View& view, platform::Point origin, platform::Size size);
