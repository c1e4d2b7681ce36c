#pragma once

namespace platform {
class Window;
} // namespace platform

// Gives a titled window the look of a borderless tool panel: the three
// standard title buttons hidden, no shadow, the title-bar container taken
// out of the frame view, and the content layer-backed in a grey of
// `white` (0...1). The window keeps its style mask, so it can still become
// key like a titled window.
void makeBorderlessLooking(platform::Window& window, double white);
