/*
 * Builds the layer's screens from the X server's monitors, and converts between root-window pixels
 * (y down) and screen coordinates (y up from the first screen's bottom left). The list constructor
 * filters and orders the monitors and fixes the origin from the first one. Only then does it
 * create each Screen through screenRect, which depends on that origin. query asks XRandR for the
 * active monitors and falls back to the root window.
 */
#include "platform/ui/x11/ScreenLayout.h"

#include "platform/foundation/Log.h"

#include "platform/ui/x11/X11Connection.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>

namespace platform::x11 {

ScreenLayout::ScreenLayout(PixelRect root)
    : ScreenLayout(std::vector<Monitor> {}, root)
{
}

ScreenLayout::ScreenLayout(const std::vector<Monitor>& given, PixelRect root)
{
    std::vector<Monitor> monitors;
    // Monitors with zero or negative width or height are dropped; if none remain, the root window
    // stands in as one primary monitor.
    for (const auto& monitor : given)
        if (monitor.rect.width > 0 && monitor.rect.height > 0)
            monitors.push_back(monitor);
    if (monitors.empty())
        monitors.push_back({ root, true });
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    // rotate moves only the primary to the front and keeps the rest in order: A, B, P, C becomes
    // P, A, B, C.
    if (primary != monitors.end() && primary != monitors.begin())
        std::rotate(monitors.begin(), primary, primary + 1);
    m_originX = monitors.front().rect.x;
    // Example: a primary at x 1920, y 0, 1080 pixels high gives an origin of 1920 and a bottom of
    // 1080.
    m_originBottom = monitors.front().rect.y + monitors.front().rect.height;
    std::uint32_t number = 1;
    for (const auto& monitor : monitors) {
        // The first screen carries the menu-bar strip as on every back end,
        // so windows keep the same place whichever back end draws them.
        m_screens.push_back(std::make_shared<Screen>(screenRect(monitor.rect), 1.0, number, number == 1));
        ++number;
    }
}

ScreenLayout ScreenLayout::query(X11Connection& connection)
{
    ::Display* display = connection.display();
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, connection.root(), &attributes);
    PixelRect root { 0, 0, attributes.width, attributes.height };
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitor lists need XRandR 1.5; an older server gets the root window as one screen.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)
        || (major == 1 && minor < 5)) {
        Log::write("x11: no monitor list from the server; the root window is one screen");
        return ScreenLayout(root);
    }
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(display, connection.root(), True, &count);
    std::vector<Monitor> monitors;
    for (int i = 0; i < count; ++i)
        monitors.push_back({ { infos[i].x, infos[i].y, infos[i].width, infos[i].height }, infos[i].primary != 0 });
    if (infos)
        XRRFreeMonitors(infos);
    return ScreenLayout(monitors, root);
}

Point ScreenLayout::screenPoint(double rootX, double rootY) const
{
    // With that origin, the root pixel edge (1920, 0) maps to the screen point (0, 1080).
    return { rootX - m_originX, m_originBottom - rootY };
}

Point ScreenLayout::rootPoint(Point screen) const { return { screen.x + m_originX, m_originBottom - screen.y }; }

Rect ScreenLayout::screenRect(const PixelRect& root) const
{
    Point bottomLeft = screenPoint(root.x, root.y + root.height);
    return { bottomLeft.x, bottomLeft.y, static_cast<double>(root.width), static_cast<double>(root.height) };
}

PixelRect ScreenLayout::rootRect(const Rect& screen) const
{
    Point topLeft = rootPoint({ screen.minX(), screen.maxY() });
    Point bottomRight = rootPoint({ screen.maxX(), screen.minY() });
    // The edges are rounded, not the sizes, so rectangles that share an edge in screen coordinates
    // also share it in pixels.
    int left = static_cast<int>(std::lround(topLeft.x));
    int top = static_cast<int>(std::lround(topLeft.y));
    int right = static_cast<int>(std::lround(bottomRight.x));
    int bottom = static_cast<int>(std::lround(bottomRight.y));
    return { left, top, right - left, bottom - top };
}

} // namespace platform::x11
