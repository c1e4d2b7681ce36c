/*
 * Converts X button, motion, crossing and key events into the layer's Event values. Pointer
 * locations go through the layout's pixel centres and, when a target window is given, into that
 * window's coordinates. Button presses update the translator's click history, which later releases
 * reuse for their count. Key text comes from the input context when there is one, otherwise from
 * the keysym, and is then reworked for Control shortcuts and special keys.
 */
#include "platform/ui/Window.h"

#include "platform/ui/x11/X11InputTranslator.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

namespace platform::x11 {

namespace {

// Encodes one code point as one to four UTF-8 bytes. For example, 0xE9 is below 0x800 and gives
// 0xC3 0xA9. Values of 0x110000 and above give an empty string.
std::string utf8(std::uint32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// True when any byte is a C0 control or DEL. Bytes of multibyte UTF-8 sequences are all 0x80 or
// above, so they never match.
bool isControlText(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The text special keys carry, as the layer's own events write them.
std::string textOfSpecialKey(KeyCode code)
{
    switch (code) {
    case KeyCode::Return:
        return "\r";
    case KeyCode::Tab:
        return "\t";
    case KeyCode::Space:
        return " ";
    default:
        return {};
    }
}

Event mouseEvent(EventType type, Point screen, const std::shared_ptr<Window>& target, int clickCount, unsigned state)
{
    Point location = target ? target->convertPointFromScreen(screen) : screen;
    Event event = Event::mouse(type, location, target, clickCount);
    event.setModifierFlags(X11InputTranslator::modifierFlags(state));
    return event;
}

} // namespace

unsigned X11InputTranslator::modifierFlags(unsigned state)
{
    unsigned flags = 0;
    if (state & ShiftMask)
        flags |= ModifierFlags::Shift;
    // The control key is this desktop's shortcut key: Ctrl-V pastes where
    // the layer's text fields look for the command modifier.
    if (state & ControlMask)
        flags |= ModifierFlags::Command;
    // Only Shift, Control and Mod1 are read; any other modifier bit adds no flag.
    if (state & Mod1Mask)
        flags |= ModifierFlags::Option;
    return flags;
}

// Keypad keys share the codes of their main counterparts; every keysym not listed, letters
// included, is Other.
KeyCode X11InputTranslator::keyCode(KeySym keysym)
{
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
        return KeyCode::Return;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return KeyCode::Tab;
    case XK_space:
        return KeyCode::Space;
    case XK_BackSpace:
        return KeyCode::Backspace;
    case XK_Escape:
        return KeyCode::Escape;
    case XK_Home:
    case XK_KP_Home:
        return KeyCode::Home;
    case XK_Delete:
    case XK_KP_Delete:
        return KeyCode::ForwardDelete;
    case XK_End:
    case XK_KP_End:
        return KeyCode::End;
    case XK_Left:
    case XK_KP_Left:
        return KeyCode::Left;
    case XK_Right:
    case XK_KP_Right:
        return KeyCode::Right;
    case XK_Down:
    case XK_KP_Down:
        return KeyCode::Down;
    case XK_Up:
    case XK_KP_Up:
        return KeyCode::Up;
    default:
        return KeyCode::Other;
    }
}

std::string X11InputTranslator::keysymText(KeySym keysym)
{
    // Latin-1 keysyms are their own code points; the 0x01000000 range holds
    // any other character by its code point.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return utf8(static_cast<std::uint32_t>(keysym));
    // For example, keysym 0x010020AC gives code point 0x20AC, which is three UTF-8 bytes. Below
    // 0x01000100 this range gives nothing.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
        return utf8(static_cast<std::uint32_t>(keysym - 0x01000000));
    return {};
}

int X11InputTranslator::clickCountFor(const XButtonEvent& x)
{
    // A press continues the series only for the same button, no earlier than the last press, at
    // most 500 ms later and within 4 pixels on each axis. The time order check runs before the
    // unsigned subtraction so that it cannot wrap. Presses at 1000 and 1300 ms give 1 then 2; a
    // third at 1900 ms gives 1.
    bool again = m_clickCount > 0 && x.button == m_lastButton && x.time >= m_lastPressTime
        && x.time - m_lastPressTime <= kMultiClickMillis && std::abs(x.x_root - m_lastPressX) <= kMultiClickSlop
        && std::abs(x.y_root - m_lastPressY) <= kMultiClickSlop;
    // Each press becomes the reference for the next, so a series may drift beyond the slop in
    // total.
    m_clickCount = again ? m_clickCount + 1 : 1;
    m_lastButton = x.button;
    m_lastPressTime = x.time;
    m_lastPressX = x.x_root;
    m_lastPressY = x.y_root;
    return m_clickCount;
}

std::optional<Event> X11InputTranslator::buttonEvent(
    const XButtonEvent& x, const ScreenLayout& layout, const std::shared_ptr<Window>& target)
{
    Point screen = layout.pixelCentre(x.x_root, x.y_root);
    bool press = x.type == ButtonPress;
    switch (x.button) {
    case Button1:
    case Button3: {
        // A release of the button of the current series repeats its count; a release of the other
        // button gives 1.
        int count = press ? clickCountFor(x) : (x.button == m_lastButton ? m_clickCount : 1);
        EventType type = x.button == Button1 ? (press ? EventType::LeftMouseDown : EventType::LeftMouseUp)
                                             : (press ? EventType::RightMouseDown : EventType::RightMouseUp);
        return mouseEvent(type, screen, target, count, x.state);
    }
    case Button4:
    case Button5:
    case 6:
    case 7: {
        // Each wheel notch arrives as a press and a release, and only the press is reported.
        if (!press)
            return std::nullopt;
        // One notch is one line; up and left count positive.
        Event event = mouseEvent(EventType::ScrollWheel, screen, target, 0, x.state);
        // Buttons 4 and 5 are vertical, 6 and 7 horizontal; exactly one of dx and dy is nonzero.
        double dy = x.button == Button4 ? 1 : x.button == Button5 ? -1 : 0;
        double dx = x.button == 6 ? 1 : x.button == 7 ? -1 : 0;
        event.setDelta(dx, dy);
        return event;
    }
    default:
        return std::nullopt;
    }
}

Event X11InputTranslator::motionEvent(
    const XMotionEvent& x, const ScreenLayout& layout, const std::shared_ptr<Window>& target)
{
    // Left wins when both buttons are held; the middle button alone gives a plain move.
    EventType type = (x.state & Button1Mask) ? EventType::LeftMouseDragged
        : (x.state & Button3Mask)            ? EventType::RightMouseDragged
                                             : EventType::MouseMoved;
    return mouseEvent(type, layout.pixelCentre(x.x_root, x.y_root), target, 0, x.state);
}

std::optional<Event> X11InputTranslator::keyEvent(XKeyEvent& x, XIC inputContext)
{
    bool press = x.type == KeyPress;
    KeySym keysym = NoSymbol;
    std::string text;
    // Only presses go through the input context; releases, and presses without one, use the plain
    // lookup.
    if (press && inputContext) {
        std::vector<char> buffer(64);
        Status status = 0;
        int length = Xutf8LookupString(inputContext, &x, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
        // On overflow the returned length is the byte count needed, so the buffer grows to fit and
        // the lookup runs again.
        if (status == XBufferOverflow) {
            buffer.resize(static_cast<std::size_t>(length) + 1);
            length = Xutf8LookupString(inputContext, &x, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
        }
        // The input method kept the key, for example mid-composition, so nothing is reported.
        if (status == XLookupNone)
            return std::nullopt;
        if (status == XLookupChars || status == XLookupBoth)
            text.assign(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
        // Characters without a keysym leave the key code Other below.
        if (status == XLookupChars)
            keysym = NoSymbol;
    } else {
        char buffer[32] = {};
        XLookupString(&x, buffer, sizeof buffer, &keysym, nullptr);
        text = keysymText(keysym);
    }
    if (keysym == NoSymbol && text.empty())
        return std::nullopt;
    unsigned flags = modifierFlags(x.state);
    // With Control held, the text is what the key types without Control, so Ctrl-V carries "v"
    // rather than a control byte. Shift stays in the state, so Ctrl-Shift-V carries "V". The
    // keysym from the first lookup is kept.
    if (x.state & ControlMask) {
        // A shortcut names its key by the character it types without control.
        XKeyEvent plain = x;
        plain.state &= ~static_cast<unsigned>(ControlMask);
        char buffer[32] = {};
        KeySym plainSym = NoSymbol;
        XLookupString(&plain, buffer, sizeof buffer, &plainSym, nullptr);
        text = keysymText(plainSym);
    }
    // Special keys carry fixed text that replaces whatever the lookup produced. For other keys,
    // any control byte empties the text.
    KeyCode code = keyCode(keysym);
    if (code != KeyCode::Other)
        text = textOfSpecialKey(code);
    else if (isControlText(text))
        text.clear();
    // A key that is neither special nor types text, such as a bare Shift press, gives nothing.
    if (code == KeyCode::Other && text.empty())
        return std::nullopt;
    return Event::key(press ? EventType::KeyDown : EventType::KeyUp, text, code, flags);
}

std::optional<Event> X11InputTranslator::crossingEvent(const XCrossingEvent& x, const ScreenLayout& layout)
{
    if (x.mode != NotifyNormal || x.detail == NotifyInferior)
        return std::nullopt;
    Point screen = layout.pixelCentre(x.x_root, x.y_root);
    EventType type = x.type == EnterNotify ? EventType::MouseMoved : EventType::MouseExited;
    Event event = Event::mouse(type, screen, nullptr, 0);
    event.setModifierFlags(modifierFlags(x.state));
    return event;
}

// Buttons are numbered as X numbers them, 1 left and 3 right; presses and releases of any other
// button give nothing, while motion always gives an event.
std::optional<EventType> X11InputTranslator::rawPointerType(RawPointer kind, int button, unsigned buttonState)
{
    switch (kind) {
    case RawPointer::Press:
        if (button == 1)
            return EventType::LeftMouseDown;
        if (button == 3)
            return EventType::RightMouseDown;
        return std::nullopt;
    case RawPointer::Release:
        if (button == 1)
            return EventType::LeftMouseUp;
        if (button == 3)
            return EventType::RightMouseUp;
        return std::nullopt;
    case RawPointer::Motion:
        if (buttonState & Button1Mask)
            return EventType::LeftMouseDragged;
        if (buttonState & Button3Mask)
            return EventType::RightMouseDragged;
        return EventType::MouseMoved;
    }
    return std::nullopt;
}

} // namespace platform::x11
