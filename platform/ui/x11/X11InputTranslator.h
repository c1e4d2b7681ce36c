#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/x11/ScreenLayout.h"

#include "platform/ui/x11/X11Connection.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::x11 {

// Turns X input events into the layer's event values, once, at this one
// boundary: locations in screen (or window) coordinates, click counts,
// pressure, modifier flags, key codes and the text a key press types.
class X11InputTranslator {
public:
    // Presses of one button closer together than this, in time and in
    // pixels, count as one multiple click.
    static constexpr Time kMultiClickMillis = 500;
    static constexpr int kMultiClickSlop = 4;

    // `target` is the layer window the event goes to (its location is then
    // in that window's coordinates); null leaves the location in screen
    // coordinates for the application to route. Buttons other than left,
    // right and the wheel give nothing.
    std::optional<Event> buttonEvent(
        const XButtonEvent& x, const ScreenLayout& layout, const std::shared_ptr<Window>& target);
    Event motionEvent(const XMotionEvent& x, const ScreenLayout& layout, const std::shared_ptr<Window>& target);
    // The pointer crossing into or out of one of this program's windows, in
    // screen coordinates: into one, a move (the areas under it hear it
    // enter); out of them (to another program or the desktop, which may lie
    // over them), MouseExited. Crossings between a window and its own
    // children, and those that grabs cause, give nothing.
    std::optional<Event> crossingEvent(const XCrossingEvent& x, const ScreenLayout& layout);
    // What a pointer event aimed at another program is for the global
    // monitors: presses and releases of the left and right buttons, and moves
    // (drags while one of them is held, from `buttonState`); nothing else.
    enum class RawPointer { Motion, Press, Release };
    static std::optional<EventType> rawPointerType(RawPointer kind, int button, unsigned buttonState);
    // A key press or release. `inputContext` (may be null) composes the text
    // through the input method; presses it keeps for itself never reach here.
    std::optional<Event> keyEvent(XKeyEvent& x, XIC inputContext);

    static unsigned modifierFlags(unsigned state);
    static KeyCode keyCode(KeySym keysym);
    // The UTF-8 text of a keysym that stands for a character; empty otherwise.
    static std::string keysymText(KeySym keysym);

private:
    int clickCountFor(const XButtonEvent& x);

    unsigned m_lastButton { 0 };
    Time m_lastPressTime { 0 };
    int m_lastPressX { 0 };
    int m_lastPressY { 0 };
    int m_clickCount { 0 };
};

} // namespace platform::x11
