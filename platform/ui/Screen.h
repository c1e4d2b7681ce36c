#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// One display. Frames are in screen coordinates: the origin is the bottom left
// of the first screen, which carries the menu bar.
class Screen {
public:
    static constexpr double kMenuBarHeight = 22;

    Screen(Rect frame, double backingScaleFactor, std::uint32_t displayNumber, bool hasMenuBar);

    // The screens in the window system's order; the first has the menu bar.
    static std::vector<std::shared_ptr<Screen>> screens();
    // The screen of the key window, else the first screen; none without screens.
    static std::shared_ptr<Screen> mainScreen();

    const Rect& frame() const { return m_frame; }
    // The frame less the menu bar at the top of the first screen.
    Rect visibleFrame() const;
    std::uint32_t displayNumber() const { return m_displayNumber; }
    double backingScaleFactor() const { return m_scale; }

private:
    Rect m_frame;
    double m_scale { 1 };
    std::uint32_t m_displayNumber { 0 };
    bool m_hasMenuBar { false };
};

} // namespace platform
