/*
 * Builds input events, stamping each with the main run loop's time, and turns a location in a
 * window into screen and global display coordinates. setWindow records the window's number and
 * origin at that moment, so later conversions use where the window was, not where it is.
 */
#include "platform/ui/Event.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

Event Event::mouse(EventType type, Point locationInWindow, const std::shared_ptr<Window>& window, int clickCount,
    double pressure)
{
    Event event(type);
    event.m_location = locationInWindow;
    event.setWindow(window);
    bool pressing = type == EventType::LeftMouseDown || type == EventType::LeftMouseDragged
        || type == EventType::RightMouseDown || type == EventType::RightMouseDragged;
    // Moves and drags always carry click count 0, whatever the caller passes.
    event.m_clickCount = (type == EventType::MouseMoved || type == EventType::LeftMouseDragged
                             || type == EventType::RightMouseDragged)
        ? 0
        : clickCount;
    // A negative pressure means "choose": 1 for a down or drag, 0 otherwise. LeftMouseUp with the
    // default -1 gets 0.
    event.m_pressure = pressure >= 0 ? pressure : (pressing ? 1.0 : 0.0);
    event.m_timestamp = RunLoop::main().now();
    return event;
}

Event Event::key(EventType type, std::string characters, KeyCode keyCode, unsigned modifiers)
{
    Event event(type);
    event.m_characters = std::move(characters);
    event.m_keyCode = keyCode;
    event.m_modifiers = modifiers;
    event.m_timestamp = RunLoop::main().now();
    return event;
}

// Everything but key down and key up counts, scroll wheel and entered and exited included.
bool Event::isMouseEvent() const
{
    switch (m_type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
        return false;
    default:
        return true;
    }
}

// With no window, number and origin are 0, so locationInScreen returns the location as it stands.
void Event::setWindow(const std::shared_ptr<Window>& window)
{
    m_window = window;
    m_windowNumber = window ? window->windowNumber() : 0;
    m_windowOrigin = window ? window->frame().origin : Point {};
}

Point Event::locationInScreen() const
{
    // The window may have moved since; the origin at the time of the event counts.
    return { m_windowOrigin.x + m_location.x, m_windowOrigin.y + m_location.y };
}

// Flips y against the top of the first screen. On 0,0,1440,900, screen point 100,200 becomes
// 100,700; with no screens, y is only negated.
Point Event::globalDisplayLocation() const
{
    Point screen = locationInScreen();
    auto screens = Screen::screens();
    double height = screens.empty() ? 0 : screens.front()->frame().maxY();
    return { screen.x, height - screen.y };
}

} // namespace platform
