/*
 * Holds one display's frame, scale, display number and whether it carries the menu bar. The screen
 * list comes from the application's window system. mainScreen prefers the key window's screen over
 * the first one.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace platform {

Screen::Screen(Rect frame, double backingScaleFactor, std::uint32_t displayNumber, bool hasMenuBar)
    : m_frame(frame)
    , m_scale(backingScaleFactor > 0 ? backingScaleFactor : 1)
    , m_displayNumber(displayNumber)
    , m_hasMenuBar(hasMenuBar)
{
}

std::vector<std::shared_ptr<Screen>> Screen::screens() { return Application::shared().windowSystem().screens(); }

std::shared_ptr<Screen> Screen::mainScreen()
{
    if (auto key = Application::shared().keyWindow())
        if (auto screen = key->screen())
            return screen;
    auto all = screens();
    return all.empty() ? nullptr : all.front();
}

Rect Screen::visibleFrame() const
{
    if (!m_hasMenuBar)
        return m_frame;
    // The origin is at the bottom, so trimming the height removes the strip at the top: a height
    // of 900 gives 878, and a height under 22 gives 0.
    double height = std::max(0.0, m_frame.height() - kMenuBarHeight);
    return { m_frame.x(), m_frame.y(), m_frame.width(), height };
}

} // namespace platform
