#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Screen.h"

#include <memory>
#include <vector>

namespace platform::x11 {

class X11Connection;

// A rectangle of the root window in pixels: origin at the top left, y down.
struct PixelRect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    bool operator==(const PixelRect&) const = default;
};

// A size in root-window pixels.
struct PixelSize {
    int width { 0 };
    int height { 0 };

    bool operator==(const PixelSize&) const = default;
};

// The monitors the X server reports and the conversion between the root
// window's pixels and the layer's screen coordinates, whose origin is the
// bottom left of the first screen (the primary monitor) with y growing up.
class ScreenLayout {
public:
    struct Monitor {
        PixelRect rect;
        bool primary { false };
    };

    // One monitor covering the whole root window.
    explicit ScreenLayout(PixelRect root = { 0, 0, 1, 1 });
    // The primary monitor (else the first) comes first; the others follow in
    // the server's order. An empty list counts as one monitor over `root`.
    ScreenLayout(const std::vector<Monitor>& monitors, PixelRect root);
    // Reads the monitors through XRandR; the root window alone without it.
    static ScreenLayout query(X11Connection& connection);

    const std::vector<std::shared_ptr<Screen>>& screens() const { return m_screens; }

    // A position on the root window (pixel edges) in screen coordinates.
    Point screenPoint(double rootX, double rootY) const;
    // Where the pointer is when the server reports pixel (x, y): its centre.
    Point pixelCentre(int rootX, int rootY) const { return screenPoint(rootX + 0.5, rootY + 0.5); }
    Point rootPoint(Point screen) const;
    Rect screenRect(const PixelRect& root) const;
    // The pixels a screen rectangle covers, its edges rounded to the nearest pixel.
    PixelRect rootRect(const Rect& screen) const;

private:
    std::vector<std::shared_ptr<Screen>> m_screens;
    // The primary monitor's left edge and bottom edge on the root window.
    int m_originX { 0 };
    int m_originBottom { 0 };
};

} // namespace platform::x11
