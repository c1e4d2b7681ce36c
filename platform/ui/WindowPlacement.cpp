// The window's zoom (a window manager's maximised state) and its placement:
// how it stands on the screen, taken and put back as a whole.

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace platform {

void Window::setZoomed(bool zoomed)
{
    if (zoomed == m_zoomed)
        return;
    if (!zoomed) {
        placeUnzoomed(m_frameBeforeZoom, false);
        return;
    }
    if (!(m_styleMask & WindowStyle::Resizable) || isFullScreen()) {
        Log::write("window: \"" + m_title + "\" does not zoom: only a resizable window out of full screen does");
        return;
    }
    auto target = screenOrMain();
    if (!target) {
        Log::write("window: no screen to zoom on");
        return;
    }
    m_frameBeforeZoom = m_frame;
    m_zoomed = true;
    // A window manager puts a maximised window where it likes; this is
    // where it goes without one, and where it stands until the manager says.
    applyFrame(target->visibleFrame(), false);
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Zoom);
}

void Window::desktopDidZoom(bool zoomed)
{
    if (zoomed == m_zoomed)
        return;
    if (zoomed)
        m_frameBeforeZoom = m_frame;
    m_zoomed = zoomed;
    Application::shared().windowSystem().windowDidChange(*this, WindowChange::Zoom);
}

Rect Window::acceptedPlace(const Rect& offered) const
{
    Rect frame = offered;
    if (!(m_styleMask & WindowStyle::Resizable) && !isFullScreen()) {
        // The desktop resizes only what the user may resize; X keeps a
        // resized window's top-left corner, so the top edge stays.
        frame.origin.y = offered.maxY() - m_frame.height();
        frame.size = m_frame.size;
    }
    return m_desktopPlaceRule ? m_desktopPlaceRule(frame) : frame;
}

void Window::desktopDidPlace(const Rect& offered)
{
    const Rect frame = acceptedPlace(offered);
    applyFrame(frame, false);
    m_placedByDesktop = true;
    // The desktop shows the window at the place it offered: it is asked for
    // the window's own, also when that is where the window was before.
    if (frame != offered)
        Application::shared().windowSystem().windowDidChange(*this, WindowChange::Frame);
}

WindowPlacement Window::placement() const
{
    // Full screen entered from a zoom keeps the zoom's own frame to return to.
    Rect plain = m_zoomed ? m_frameBeforeZoom : isFullScreen() ? m_frameBeforeFullScreen : m_frame;
    return { plain, m_zoomed, isFullScreen() };
}

void Window::setPlacement(const WindowPlacement& placement)
{
    if (isFullScreen())
        toggleFullScreen();
    Rect frame = placement.frame;
    auto screens = Screen::screens();
    bool shown = std::any_of(screens.begin(), screens.end(),
        [&frame](const auto& screen) { return screen->frame().intersects(frame); });
    if (!shown && !screens.empty()) {
        Rect visible = screens.front()->visibleFrame();
        frame.origin = { visible.x(), visible.maxY() - frame.height() };
    }
    // Exactly where it was, though the place may lie above the menu bar's
    // strip: a window manager put it there, or the user through it.
    placeUnzoomed(frame, false);
    m_placedByDesktop = true;
    if (placement.zoomed)
        setZoomed(true);
    if (placement.fullScreen)
        toggleFullScreen();
}

} // namespace platform
