/*
 * Exercises the static helpers of X11InputTranslator and X11Clipboard, and the translator's click
 * counting, on Xlib event structs built by hand with no display: modifier and keysym mapping,
 * button events, crossing events, raw pointer classification and Latin-1/UTF-8 conversion. Only
 * click counting depends on state, since each buttonEvent is judged against earlier presses, so
 * its cases run in order on one translator. Positions are checked against an 800 by 600
 * ScreenLayout, where a root pixel row turns into a y counted up from the bottom, taken at the
 * pixel's centre.
 */
#include "platform/ui/Window.h"
#include "tests/support/ProcessFixture.h"

#include "platform/ui/x11/X11Clipboard.h"
#include "platform/ui/x11/X11InputTranslator.h"

#include "tests/support/x11/XlibWithoutClashes.h"

using platform::EventType;
using platform::x11::PixelRect;
using platform::x11::ScreenLayout;
using platform::x11::X11Clipboard;
using platform::x11::X11InputTranslator;
namespace ModifierFlags = platform::ModifierFlags;
using LayerKeyCode = platform::KeyCode;

namespace {

class InputTranslatorTest : public testsupport::ProcessFixture { };

XButtonEvent press(unsigned button, Time time, int x, int y, bool down = true)
{
    // Only type, button, time and root position are set; every other field stays zero.
    XButtonEvent event {};
    event.type = down ? ButtonPress : ButtonRelease;
    event.button = button;
    event.time = time;
    event.x_root = x;
    event.y_root = y;
    return event;
}

TEST_F(InputTranslatorTest, ModifiersAndKeysMapToTheLayersValues)
{
    // Control maps to Command and Mod1 maps to Option.
    EXPECT_EQ(X11InputTranslator::modifierFlags(ShiftMask | ControlMask), ModifierFlags::Shift | ModifierFlags::Command);
    EXPECT_EQ(X11InputTranslator::modifierFlags(Mod1Mask), ModifierFlags::Option);
    // Lock and Mod2 add no flags.
    EXPECT_EQ(X11InputTranslator::modifierFlags(LockMask | Mod2Mask), 0u);
    struct Case {
        KeySym keysym;
        LayerKeyCode code;
    };
    // Keypad Enter also maps to Return, and ISO_Left_Tab to Tab; a key without a code of its own,
    // such as a letter or F1, maps to Other.
    const Case cases[] = { { XK_Return, LayerKeyCode::Return }, { XK_KP_Enter, LayerKeyCode::Return },
        { XK_ISO_Left_Tab, LayerKeyCode::Tab }, { XK_BackSpace, LayerKeyCode::Backspace },
        { XK_Delete, LayerKeyCode::ForwardDelete }, { XK_Escape, LayerKeyCode::Escape }, { XK_Home, LayerKeyCode::Home },
        { XK_End, LayerKeyCode::End }, { XK_Left, LayerKeyCode::Left }, { XK_Up, LayerKeyCode::Up },
        { XK_a, LayerKeyCode::Other }, { XK_F1, LayerKeyCode::Other } };
    for (const auto& c : cases)
        EXPECT_EQ(X11InputTranslator::keyCode(c.keysym), c.code) << XKeysymToString(c.keysym);
    EXPECT_EQ(X11InputTranslator::keysymText(XK_a), "a");
    EXPECT_EQ(X11InputTranslator::keysymText(XK_eacute), "é");
    EXPECT_EQ(X11InputTranslator::keysymText(0x01004E2D), "中");
    // A keysym with no text gives an empty string.
    EXPECT_EQ(X11InputTranslator::keysymText(XK_F1), "");
}

TEST_F(InputTranslatorTest, PressesCloseInTimeAndPlaceCountAsOneMultipleClick)
{
    X11InputTranslator translator;
    ScreenLayout layout(PixelRect { 0, 0, 800, 600 });
    auto count = [&](const XButtonEvent& event) {
        auto translated = translator.buttonEvent(event, layout, nullptr);
        // -1 marks a button that the translator turns into no event.
        return translated ? translated->clickCount() : -1;
    };
    EXPECT_EQ(count(press(1, 1000, 10, 10)), 1);
    // A release carries the count of the press it ends.
    EXPECT_EQ(count(press(1, 1050, 10, 10, false)), 1);
    // 200 after the first press and within a pixel or two of it, so the count rises to 2.
    EXPECT_EQ(count(press(1, 1200, 12, 9)), 2);
    EXPECT_EQ(count(press(1, 1250, 12, 9, false)), 2);
    EXPECT_EQ(count(press(1, 1400, 12, 9)), 3);
    // Too late, too far, or another button: a new first click.
    EXPECT_EQ(count(press(1, 1901, 12, 9)), 1);
    // Only 99 after the last press, but x moved from 12 to 20, so this is a first click again.
    EXPECT_EQ(count(press(1, 2000, 20, 9)), 1);
    EXPECT_EQ(count(press(3, 2100, 20, 9)), 1);
    // A middle click is no event of the layer.
    EXPECT_EQ(count(press(2, 2200, 20, 9)), -1);

    auto left = translator.buttonEvent(press(1, 5000, 100, 99), layout, nullptr);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->type(), EventType::LeftMouseDown);
    EXPECT_EQ(left->pressure(), 1.0);
    // Root pixel (100, 99) of a 600-pixel-high screen, at its centre.
    EXPECT_EQ(left->locationInWindow(), (platform::Point { 100.5, 500.5 }));
    auto wheel = translator.buttonEvent(press(5, 5100, 100, 99), layout, nullptr);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->type(), EventType::ScrollWheel);
    // Button 5 becomes a scroll with deltaY -1, not a press.
    EXPECT_EQ(wheel->deltaY(), -1);
}

TEST_F(InputTranslatorTest, ClipboardTextConvertsBetweenLatin1AndValidUtf8)
{
    EXPECT_EQ(X11Clipboard::latin1ToUtf8("caf\xE9"), "café");
    // A character outside Latin-1, such as 中, becomes "?".
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("café 中"), "caf\xE9 ?");
    // Broken, overlong and surrogate sequences read as the replacement character.
    EXPECT_EQ(X11Clipboard::validUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Each byte of the overlong pair is replaced on its own, giving two replacement characters.
    EXPECT_EQ(X11Clipboard::validUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The three bytes of the surrogate give three replacement characters.
    EXPECT_EQ(X11Clipboard::validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(X11Clipboard::validUtf8("中文"), "中文");
}

TEST_F(InputTranslatorTest, CrossingsBecomeMovesOrExitsInScreenCoordinates)
{
    X11InputTranslator translator;
    ScreenLayout layout(PixelRect { 0, 0, 800, 600 });
    struct Case {
        int type;
        int mode;
        int detail;
        std::optional<EventType> expected;
    };
    const Case cases[] = {
        { EnterNotify, NotifyNormal, NotifyAncestor, EventType::MouseMoved },
        { EnterNotify, NotifyNormal, NotifyNonlinear, EventType::MouseMoved },
        { LeaveNotify, NotifyNormal, NotifyNonlinear, EventType::MouseExited },
        { LeaveNotify, NotifyNormal, NotifyAncestor, EventType::MouseExited },
        // Into one of the window's own children: still inside.
        { LeaveNotify, NotifyNormal, NotifyInferior, std::nullopt },
        { EnterNotify, NotifyNormal, NotifyInferior, std::nullopt },
        // Grabs move no pointer.
        { LeaveNotify, NotifyGrab, NotifyNonlinear, std::nullopt },
        { EnterNotify, NotifyUngrab, NotifyNonlinear, std::nullopt },
    };
    for (const auto& c : cases) {
        XCrossingEvent crossing {};
        crossing.type = c.type;
        crossing.mode = c.mode;
        crossing.detail = c.detail;
        crossing.x_root = 100;
        crossing.y_root = 500;
        crossing.state = ShiftMask;
        auto event = translator.crossingEvent(crossing, layout);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode << " detail " << c.detail);
        // Inside the loop, a failing ASSERT ends the whole test, not just this case.
        ASSERT_EQ(event.has_value(), c.expected.has_value());
        if (!event)
            continue;
        EXPECT_EQ(event->type(), *c.expected);
        // Crossings yield events with no window, in screen coordinates.
        EXPECT_FALSE(event->window());
        // Root pixel row 500 of 600 is 99.5 points up from the bottom, at the pixel's centre.
        EXPECT_EQ(event->locationInWindow(), (platform::Point { 100.5, 99.5 }));
        EXPECT_EQ(event->modifierFlags(), ModifierFlags::Shift);
    }
}

TEST_F(InputTranslatorTest, RawPointerEventsForOtherProgramsKeepLeftAndRightButtonsOnly)
{
    using Raw = X11InputTranslator::RawPointer;
    struct Case {
        Raw kind;
        int button;
        unsigned state;
        std::optional<EventType> expected;
    };
    const Case cases[] = {
        { Raw::Press, 1, 0, EventType::LeftMouseDown },
        { Raw::Press, 3, 0, EventType::RightMouseDown },
        { Raw::Press, 2, 0, std::nullopt },
        { Raw::Press, 4, 0, std::nullopt },
        { Raw::Release, 1, Button1Mask, EventType::LeftMouseUp },
        { Raw::Release, 3, Button3Mask, EventType::RightMouseUp },
        { Raw::Release, 5, 0, std::nullopt },
        { Raw::Motion, 0, 0, EventType::MouseMoved },
        { Raw::Motion, 0, Button1Mask, EventType::LeftMouseDragged },
        { Raw::Motion, 0, Button3Mask, EventType::RightMouseDragged },
        { Raw::Motion, 0, Button2Mask, EventType::MouseMoved },
    };
    // Motion is sorted by the button mask in state: button 1 or 3 held makes a drag, while button
    // 2 held leaves a plain move.
    for (const auto& c : cases)
        EXPECT_EQ(X11InputTranslator::rawPointerType(c.kind, c.button, c.state), c.expected)
            << static_cast<int>(c.kind) << " button " << c.button << " state " << c.state;
}

} // namespace
