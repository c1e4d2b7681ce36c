/*
 * Drives a live display through the X11 fixture: synthesised pointer moves, button presses and key
 * taps pass through the platform layer to a RecordingView inside a titled window, and each test
 * checks what that view recorded. Input arrives asynchronously on the run loop, so each gesture is
 * followed by waitFor on a count before any recorded event is read. Other tests cover text copied
 * between this program and another one, a title-bar drag that moves the window, and a view that
 * pulls the rest of a gesture with nextEvent from inside mouseDown.
 */
#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/Event.h"
#include "platform/ui/TrackingArea.h"

#include "tests/support/x11/XlibWithoutClashes.h"

using namespace platform;

namespace {

// A view that notes what reaches it and takes the keyboard.
class RecordingView : public View {
public:
    using View::View;
    // Every mouse event in arrival order; count and last search it, so tests can wait on how many
    // of a type arrived.
    std::vector<Event> events;
    // Accumulates each key's characters, or the whole pasteboard string in place of a Command+v.
    std::string typed;
    // One entry per keyDown that was not a paste, so its size counts typed keys; a paste adds text
    // but no key code.
    std::vector<platform::KeyCode> keys;

    // Without this, makeFirstResponder in SetUp could not give the view the keyboard and key taps
    // would never reach keyDown.
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event& event) override { events.push_back(event); }
    void mouseUp(const Event& event) override { events.push_back(event); }
    void mouseDragged(const Event& event) override { events.push_back(event); }
    void rightMouseDown(const Event& event) override { events.push_back(event); }
    void mouseEntered(const Event& event) override { events.push_back(event); }
    void mouseExited(const Event& event) override { events.push_back(event); }
    void keyDown(const Event& event) override
    {
        // In the paste test, Control+v arrives here carrying the Command flag, and the pasted text
        // is appended instead of "v".
        if ((event.modifierFlags() & ModifierFlags::Command) && event.characters() == "v") {
            typed += Application::shared().windowSystem().pasteboardString();
            return;
        }
        typed += event.characters();
        keys.push_back(event.keyCode());
    }

    std::size_t count(EventType type) const
    {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [type](const Event& e) { return e.type() == type; }));
    }
    // Returns the newest event of that type, or nullptr when there is none; the pointer points
    // into events, so a later push_back can invalidate it.
    const Event* last(EventType type) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->type() == type)
                return &*it;
        return nullptr;
    }
};

class X11InputTest : public X11Fixture {
protected:
    // A titled window at content (100, 100) of 400 by 300 with a recording
    // view at (50, 50) of 200 by 100 inside its content.
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped())
            return;
        window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled, "input");
        view = create<RecordingView>(Rect { 50, 50, 200, 100 });
        window->contentView()->addSubview(view);
        // The view must be first responder before any key tap, and settle lets the window appear
        // on the display before the tests send input.
        window->makeFirstResponder(view);
        settle();
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RecordingView> view;
};

TEST_F(X11InputTest, ClicksReachTheViewWithLocationCountAndPressure)
{
    // The pointer lands on the pixel right of and below the point (160, 170)
    // and reports that pixel's centre: window point (60.5, 69.5).
    click({ 160, 170 });
    // The release comes after the press, so once one up is counted the matching down has been
    // recorded as well.
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::LeftMouseUp) == 1; }));
    const Event* down = view->last(EventType::LeftMouseDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->window(), window);
    // Screen x 160 less the content origin's 100 gives 60, plus 0.5 for the pixel centre; y 170
    // less 100 gives 70, and the pixel below has its centre at 69.5.
    EXPECT_EQ(down->locationInWindow(), (Point { 60.5, 69.5 }));
    EXPECT_EQ(down->clickCount(), 1);
    EXPECT_EQ(down->pressure(), 1.0);
    // Pressure is 1 while the button is down and 0 on its release.
    EXPECT_EQ(view->last(EventType::LeftMouseUp)->pressure(), 0.0);

    click({ 160, 170 });
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::LeftMouseUp) == 2; }));
    // The second press at the same spot, soon after the first, carries click count 2.
    EXPECT_EQ(view->last(EventType::LeftMouseDown)->clickCount(), 2);

    // Button 3 is the right button, so the view hears rightMouseDown.
    click({ 160, 170 }, 3);
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::RightMouseDown) == 1; }));
}

TEST_F(X11InputTest, TheViewThatTookThePressKeepsTheDragOutsideItsBounds)
{
    movePointer({ 160, 170 });
    pressButton(1, true);
    movePointer({ 200, 180 });
    // Outside the view, and outside the window.
    movePointer({ 700, 600 });
    pressButton(1, false);
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::LeftMouseUp) == 1; }));
    // The test requires only at least one drag, not one per move.
    ASSERT_GE(view->count(EventType::LeftMouseDragged), 1u);
    // Screen (700, 600) less the content origin (100, 100) gives (600, 500); the reported pixel
    // centre is (600.5, 499.5), outside the 400 by 300 content, yet the drag still reaches the
    // view.
    EXPECT_EQ(view->last(EventType::LeftMouseDragged)->locationInWindow(), (Point { 600.5, 499.5 }));
    EXPECT_EQ(view->last(EventType::LeftMouseUp)->locationInWindow(), (Point { 600.5, 499.5 }));
}

TEST_F(X11InputTest, TrackingAreaHearsThePointerEnterAndLeaveAlsoToAnotherProgram)
{
    // The area covers the view's whole bounds and reports to the view itself.
    view->addTrackingArea(std::make_shared<TrackingArea>(view->bounds(),
        TrackingOptions::MouseEnteredAndExited | TrackingOptions::ActiveAlways, view));
    // (20, 20) is outside the window, so the move to (160, 170) is a real entry into the view.
    movePointer({ 20, 20 });
    movePointer({ 160, 170 });
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::MouseEntered) == 1; }));
    // (120, 120) is still inside the window's content, but outside the view, which starts at (150,
    // 150) on the screen.
    movePointer({ 120, 120 });
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::MouseExited) == 1; }));
    movePointer({ 160, 170 });
    ASSERT_TRUE(waitFor([&] { return view->count(EventType::MouseEntered) == 2; }));
    // Another program's window opens over the view: the pointer now is over it.
    XId other = makeForeignWindow({ 200, 800, 200, 150 }, "other program");
    movePointer({ 170, 150 });
    // EXPECT rather than ASSERT, so that the foreign window below is destroyed even when this wait
    // fails.
    EXPECT_TRUE(waitFor([&] { return view->count(EventType::MouseExited) == 2; }));
    destroyForeignWindow(other);
}

TEST_F(X11InputTest, TypedKeysArriveAsTextIncludingCharactersBeyondAscii)
{
    tapKeysym(XK_h);
    tapKeysym(XK_i);
    tapKeysym(XK_a, XK_Shift_L);
    tapKeysym(XK_eacute);
    tapKeysym(XK_Cyrillic_zhe);
    tapKeysym(XK_BackSpace);
    tapKeysym(XK_Return);
    // On failure the text typed so far is printed.
    ASSERT_TRUE(waitFor([&] { return view->keys.size() == 7; })) << view->typed;
    // Backspace contributes no character and Return contributes "\r", so typed holds six
    // characters while keys holds seven.
    EXPECT_EQ(view->typed, "hiAéж\r");
    EXPECT_EQ(view->keys[5], platform::KeyCode::Backspace);
    EXPECT_EQ(view->keys[6], platform::KeyCode::Return);
}

TEST_F(X11InputTest, ControlVPastesWhatAnotherProgramCopied)
{
    // The owner keeps the clipboard for as long as it is in scope.
    ForeignClipboardOwner owner(server().displayName(), "lesson 4711 · 课");
    ASSERT_TRUE(owner.isReady());
    tapKeysym(XK_v, XK_Control_L);
    ASSERT_TRUE(waitFor([&] { return !view->typed.empty(); }));
    EXPECT_EQ(view->typed, "lesson 4711 · 课");
}

TEST_F(X11InputTest, CopiedTextIsOfferedToOtherPrograms)
{
    // Reads back from this program first, then through another client of the same display.
    system().setPasteboardString("code 8 ✓");
    EXPECT_EQ(system().pasteboardString(), "code 8 ✓");
    EXPECT_EQ(pasteInAnotherProgram(), "code 8 ✓");
    // Once another program copies something, that is what pastes here.
    ForeignClipboardOwner owner(server().displayName(), "theirs");
    ASSERT_TRUE(owner.isReady());
    // Lets the change of clipboard owner reach this program before it reads the clipboard.
    settle();
    EXPECT_EQ(system().pasteboardString(), "theirs");
}

TEST_F(X11InputTest, DraggingTheTitleBarMovesTheWindow)
{
    Rect before = window->frame();
    // The title bar's top strip, away from its buttons.
    movePointer({ 300, before.maxY() - 8 });
    pressButton(1, true);
    movePointer({ 340, before.maxY() - 28 });
    pressButton(1, false);
    // A move of 40 right and 20 down on the screen shifts the origin by (+40, -20), because screen
    // y counts up.
    ASSERT_TRUE(waitFor([&] { return window->frame().origin == Point { before.x() + 40, before.y() - 20 }; }))
        << window->frame();
    // 140 is the x of 100 from SetUp plus the 40 of the drag, read from the X server itself.
    EXPECT_TRUE(waitFor([&] { return rootGeometry(xid(*window)).x == 140; }));
    // The press landed on the title bar, so no down reached the view.
    EXPECT_EQ(view->count(EventType::LeftMouseDown), 0u);
}

} // namespace

namespace {

// A view that, like a slider, follows the drag in its own loop.
class TrackingLoopView : public View {
public:
    using View::View;
    std::vector<EventType> seenInLoop;
    bool loopEnded { false };

    void mouseDown(const Event&) override
    {
        // The loop ends on a release, or as soon as nextEvent yields nothing.
        while (auto next = Application::shared().nextEvent(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, 5)) {
            seenInLoop.push_back(next->type());
            if (next->type() == EventType::LeftMouseUp)
                break;
        }
        // Set on either exit, so the test can tell that mouseDown has returned.
        loopEnded = true;
    }
};

// Has no SetUp of its own; the test builds its window and view in its body.
class X11TrackingLoopTest : public X11Fixture { };

TEST_F(X11TrackingLoopTest, ALoopInsideMouseDownReceivesTheRestOfTheGesture)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled, "loop");
    auto view = create<TrackingLoopView>(Rect { 50, 50, 200, 100 });
    window->contentView()->addSubview(view);
    settle();
    movePointer({ 160, 170 });
    pressButton(1, true);
    movePointer({ 180, 175 });
    movePointer({ 220, 180 });
    pressButton(1, false);
    ASSERT_TRUE(waitFor([&] { return view->loopEnded; }));
    ASSERT_FALSE(view->seenInLoop.empty());
    EXPECT_EQ(view->seenInLoop.back(), EventType::LeftMouseUp);
    EXPECT_GE(std::count(view->seenInLoop.begin(), view->seenInLoop.end(), EventType::LeftMouseDragged), 1);

    // A plain click: the loop sees its release and nothing else.
    view->loopEnded = false;
    view->seenInLoop.clear();
    click({ 160, 170 });
    ASSERT_TRUE(waitFor([&] { return view->loopEnded; }));
    // A click without motion gives the loop its release only, with no drag.
    EXPECT_EQ(view->seenInLoop, std::vector<EventType> { EventType::LeftMouseUp });
}

} // namespace
