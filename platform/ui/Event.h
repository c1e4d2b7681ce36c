#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Window;
class TrackingArea;

// Event kinds, numbered so that `1 << type` gives the bit of an event mask
// (left down 1, left up 2, right down 3, moved 5, left dragged 6 ...).
enum class EventType : int {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    MouseEntered = 8,
    MouseExited = 9,
    KeyDown = 10,
    KeyUp = 11,
    ScrollWheel = 22,
};

using EventMask = std::uint64_t;

constexpr EventMask eventMask(EventType type) { return EventMask { 1 } << static_cast<int>(type); }

namespace EventMasks {
constexpr EventMask LeftMouseDown = eventMask(EventType::LeftMouseDown);
constexpr EventMask LeftMouseUp = eventMask(EventType::LeftMouseUp);
constexpr EventMask RightMouseDown = eventMask(EventType::RightMouseDown);
constexpr EventMask RightMouseUp = eventMask(EventType::RightMouseUp);
constexpr EventMask MouseMoved = eventMask(EventType::MouseMoved);
constexpr EventMask LeftMouseDragged = eventMask(EventType::LeftMouseDragged);
constexpr EventMask RightMouseDragged = eventMask(EventType::RightMouseDragged);
constexpr EventMask KeyDown = eventMask(EventType::KeyDown);
constexpr EventMask KeyUp = eventMask(EventType::KeyUp);
constexpr EventMask Any = ~EventMask { 0 };
} // namespace EventMasks

namespace ModifierFlags {
constexpr unsigned Shift = 1u << 17;
constexpr unsigned Control = 1u << 18;
constexpr unsigned Option = 1u << 19;
constexpr unsigned Command = 1u << 20;
} // namespace ModifierFlags

// Keys that text editing and controls tell apart; letters and digits arrive
// as their characters.
enum class KeyCode : unsigned {
    Other = 0,
    Return = 36,
    Tab = 48,
    Space = 49,
    Backspace = 51,
    Escape = 53,
    Home = 115,
    ForwardDelete = 117,
    End = 119,
    Left = 123,
    Right = 124,
    Down = 125,
    Up = 126,
};

// One input event in this layer's own terms. Back ends translate their events
// into these values at one boundary; tests build them directly.
class Event {
public:
    Event() = default;
    explicit Event(EventType type)
        : m_type(type)
    {
    }

    static Event mouse(EventType type, Point locationInWindow, const std::shared_ptr<Window>& window,
        int clickCount = 1, double pressure = -1);
    static Event key(EventType type, std::string characters, KeyCode keyCode = KeyCode::Other, unsigned modifiers = 0);

    EventType type() const { return m_type; }
    bool isMouseEvent() const;
    bool matches(EventMask mask) const { return (mask & eventMask(m_type)) != 0; }

    // Where the pointer was, in the window's coordinates (origin at the bottom
    // left of the window's frame); in screen coordinates when there is no window.
    Point locationInWindow() const { return m_location; }
    void setLocationInWindow(Point location) { m_location = location; }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    void setWindow(const std::shared_ptr<Window>& window);
    int windowNumber() const { return m_windowNumber; }
    // The location in screen coordinates (origin at the bottom left of the
    // first screen), taken through the event's window.
    Point locationInScreen() const;
    // The location in global display coordinates: origin at the top left of
    // the first screen, y growing downwards.
    Point globalDisplayLocation() const;

    int clickCount() const { return m_clickCount; }
    void setClickCount(int count) { m_clickCount = count; }
    // 1 while a mouse button is held, 0 otherwise.
    double pressure() const { return m_pressure; }
    void setPressure(double pressure) { m_pressure = pressure; }
    // Seconds on the main run loop's clock.
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double seconds) { m_timestamp = seconds; }
    unsigned modifierFlags() const { return m_modifiers; }
    void setModifierFlags(unsigned flags) { m_modifiers = flags; }

    const std::string& characters() const { return m_characters; }
    KeyCode keyCode() const { return m_keyCode; }

    double deltaX() const { return m_deltaX; }
    double deltaY() const { return m_deltaY; }
    void setDelta(double dx, double dy)
    {
        m_deltaX = dx;
        m_deltaY = dy;
    }

    // The area an entered or exited event is about.
    std::shared_ptr<TrackingArea> trackingArea() const { return m_trackingArea.lock(); }
    void setTrackingArea(const std::shared_ptr<TrackingArea>& area) { m_trackingArea = area; }

private:
    EventType m_type { EventType::MouseMoved };
    Point m_location;
    std::weak_ptr<Window> m_window;
    int m_windowNumber { 0 };
    Point m_windowOrigin;
    int m_clickCount { 0 };
    double m_pressure { 0 };
    double m_timestamp { 0 };
    unsigned m_modifiers { 0 };
    std::string m_characters;
    KeyCode m_keyCode { KeyCode::Other };
    double m_deltaX { 0 };
    double m_deltaY { 0 };
    std::weak_ptr<TrackingArea> m_trackingArea;
};

} // namespace platform
