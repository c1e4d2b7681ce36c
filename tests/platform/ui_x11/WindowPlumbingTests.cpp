/*
 * Drives the platform's window layer against a real X server and checks the results through the
 * fixture's X queries: root-relative pixel geometry, properties, stacking order, map state, focus
 * and input shape. The layer's coordinates are points with the origin at the bottom left of the
 * 1280 by 1024 screen, so each expectation converts them into X's top-left pixel rectangles. The
 * shared helpers take an X11Fixture so the same checks run under both fixtures, branching on
 * hasWindowManager where a manager's title bar takes the place of the layer's own. Most checks
 * poll with waitFor, because the layer's requests reach the server asynchronously.
 */
#include "tests/support/x11/X11Fixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include "tests/support/x11/XlibWithoutClashes.h"

#include <algorithm>

using namespace platform;
using platform::x11::PixelRect;

namespace {

// Linear search over the atom names of a window's state list; only presence matters, not position
// or count.
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Empty subclasses give each fixture its own gtest name, so one helper body can run as a test
// under either fixture.
class X11WindowTest : public X11Fixture { };
class ManagedX11WindowTest : public ManagedX11Fixture { };

// A window at content (100, 100) of 400 by 300 with the layer's 22-point
// title bar fills root pixels from x 100, y 1024 - 422, 400 by 322. Under a
// window manager the manager's title bar takes the layer's place, and the X
// window shows the content alone.
void expectPlacedAndTitled(X11Fixture& test)
{
    // Under a manager the X window holds only the content, so its top sits 22 pixels lower and it
    // is 22 pixels shorter than the layer's frame; without one, bar is 0 and the X window covers
    // the whole frame.
    const int bar = test.server().hasWindowManager() ? 22 : 0;
    // The title mixes ASCII with non-ASCII characters, so the _NET_WM_NAME check below shows the
    // title is stored as UTF-8.
    auto window = test.makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled, "Lesson · 课堂 ✓");
    XId id = test.xid(*window);
    EXPECT_EQ(test.rootGeometry(id), (PixelRect { 100, 602 + bar, 400, 322 - bar }));
    EXPECT_EQ(test.utf8Property(id, "_NET_WM_NAME"), "Lesson · 课堂 ✓");

    // The new origin (250, 40) keeps the height of 322, so the top is at 40 + 322 = 362 and the
    // root y becomes 1024 - 362 = 662, or 684 under a manager.
    window->setFrameOrigin({ 250, 40 });
    window->setTitle("second");
    EXPECT_TRUE(test.waitFor([&] { return test.rootGeometry(id) == PixelRect { 250, 662 + bar, 400, 322 - bar }; }))
        << "moved to " << test.rootGeometry(id).x << "," << test.rootGeometry(id).y;
    EXPECT_EQ(test.utf8Property(id, "_NET_WM_NAME"), "second");

    // Content 200 high plus the 22-point bar gives 222, less the bar again when a manager draws
    // it.
    window->setContentSize({ 500, 200 });
    EXPECT_TRUE(test.waitFor(
        [&] { return test.rootGeometry(id).width == 500 && test.rootGeometry(id).height == 222 - bar; }));
    // The top edge stays where it was as the window shrinks downwards.
    EXPECT_EQ(test.rootGeometry(id).y, 662 + bar);
    // The bottom-left origin rises from 40 to 140, so 140 + 222 still equals the old top of 40 +
    // 322 = 362.
    EXPECT_EQ(window->frame(), (Rect { 250, 140, 500, 222 }));
}

void expectLevelAbove(X11Fixture& test)
{
    // The high window gets its level before the normal one exists, so the check is that a later
    // titled window still stacks below it.
    auto high = test.makeWindow({ 50, 50, 300, 200 }, WindowStyle::Borderless, "high");
    high->setLevel(WindowLevel::ScreenSaver);
    auto normal = test.makeWindow({ 100, 100, 300, 200 }, WindowStyle::Titled, "normal");
    test.settle();
    EXPECT_GT(test.stackingIndex(test.xid(*high)), test.stackingIndex(test.xid(*normal)));
    // Raising the normal window must not lift it past the higher level.
    normal->orderFront();
    test.settle();
    EXPECT_GT(test.stackingIndex(test.xid(*high)), test.stackingIndex(test.xid(*normal)));
    EXPECT_TRUE(contains(test.stateNames(test.xid(*high)), "_NET_WM_STATE_ABOVE"));
    EXPECT_FALSE(contains(test.stateNames(test.xid(*normal)), "_NET_WM_STATE_ABOVE"));
}

void expectChildFollowsParent(X11Fixture& test)
{
    auto parent = test.makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled, "parent");
    // The child is made with create rather than makeWindow and is never ordered front itself;
    // adding it to the parent is what must show it.
    auto child = create<platform::Window>(Rect { 150, 150, 100, 80 }, WindowStyle::Borderless);
    parent->addChildWindow(child, WindowOrdering::Above);
    XId childId = 0;
    // The child's X window may not exist right after addChildWindow, so its id is read inside the
    // poll, which succeeds only once the id is nonzero and viewable.
    ASSERT_TRUE(test.waitFor([&] { return (childId = test.xid(*child)) && test.isViewable(childId); }));
    EXPECT_EQ(test.transientFor(childId), test.xid(*parent));
    EXPECT_GT(test.stackingIndex(childId), test.stackingIndex(test.xid(*parent)));

    PixelRect before = test.rootGeometry(childId);
    // From (100, 100) to (130, 70): x grows by 30, and lowering the bottom-left y by 30 moves the
    // top-left root y down by 30, so the child must shift by (+30, +30) pixels.
    parent->setFrameOrigin({ 130, 70 });
    EXPECT_TRUE(test.waitFor([&] {
        PixelRect now = test.rootGeometry(childId);
        return now.x == before.x + 30 && now.y == before.y + 30;
    }));

    // Ordering the parent out must unmap the child too, and ordering it front must bring the child
    // back.
    parent->orderOut();
    EXPECT_TRUE(test.waitFor([&] { return !test.isViewable(childId) && !test.isViewable(test.xid(*parent)); }));
    parent->orderFront();
    EXPECT_TRUE(test.waitFor([&] { return test.isViewable(childId); }));
    // settle lets restacking finish before the order is compared; the child must again be above
    // the parent.
    test.settle();
    EXPECT_GT(test.stackingIndex(childId), test.stackingIndex(test.xid(*parent)));
}

TEST_F(X11WindowTest, ScreensComeFromTheServer)
{
    // One screen is expected, sized like the Xvfb screen, with display number 1.
    auto screens = system().screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens.front()->frame(), (Rect { 0, 0, x11test::XvfbServer::kWidth, x11test::XvfbServer::kHeight }));
    EXPECT_EQ(screens.front()->displayNumber(), 1u);
}

TEST_F(X11WindowTest, WindowIsPlacedFromBottomLeftCoordinatesAndTitledInUtf8) { expectPlacedAndTitled(*this); }
TEST_F(ManagedX11WindowTest, WindowIsPlacedFromBottomLeftCoordinatesAndTitledInUtf8) { expectPlacedAndTitled(*this); }

TEST_F(X11WindowTest, LevelAboveNormalStaysInFront) { expectLevelAbove(*this); }
TEST_F(ManagedX11WindowTest, LevelAboveNormalStaysInFront) { expectLevelAbove(*this); }

TEST_F(X11WindowTest, ChildWindowIsTransientForItsParentAndMovesWithIt) { expectChildFollowsParent(*this); }
TEST_F(ManagedX11WindowTest, ChildWindowIsTransientForItsParentAndMovesWithIt) { expectChildFollowsParent(*this); }

TEST_F(X11WindowTest, OrderingOutUnmapsAndClosingDestroysTheXWindow)
{
    auto window = makeWindow({ 100, 100, 200, 100 }, WindowStyle::Titled, "gone");
    XId id = xid(*window);
    // orderOut unmaps without destroying, so the same id becomes viewable again after
    // makeKeyAndOrderFront.
    window->orderOut();
    EXPECT_TRUE(waitFor([&] { return !isViewable(id); }));
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(waitFor([&] { return isViewable(id); }));
    // After close the layer has no X window for it (xid 0), and stackingIndex gives -1 for the old
    // id.
    window->close();
    settle();
    EXPECT_EQ(xid(*window), 0u);
    EXPECT_EQ(stackingIndex(id), -1);
}

TEST_F(X11WindowTest, FullScreenStateIsSetOnTheWindowWithoutAManager)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable, "full");
    // With no manager to answer, the layer itself must set the state and size the X window to the
    // whole 1280 by 1024 root.
    window->toggleFullScreen();
    XId id = xid(*window);
    EXPECT_TRUE(waitFor([&] { return contains(stateNames(id), "_NET_WM_STATE_FULLSCREEN"); }));
    EXPECT_TRUE(waitFor([&] { return rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; }));
    // Leaving restores the frame from before, bar included: its top is 100 + 322 = 422 from the
    // bottom, so root y is 1024 - 422 = 602 and height 322.
    window->toggleFullScreen();
    EXPECT_TRUE(waitFor([&] { return !contains(stateNames(id), "_NET_WM_STATE_FULLSCREEN"); }));
    EXPECT_TRUE(waitFor([&] { return rootGeometry(id) == PixelRect { 100, 602, 400, 322 }; }));
}

TEST_F(ManagedX11WindowTest, FullScreenIsGrantedByTheManagerAndLeavingItThereReachesTheLayer)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable, "full");
    int entered = 0;
    int exited = 0;
    // Observers are keyed on the test object and capture local counters by reference, so they are
    // removed at the end while those counters still exist.
    NotificationCenter::defaultCenter().addObserver(
        this, platform::Window::DidEnterFullScreenNotification, [&](const Notification&) { ++entered; });
    NotificationCenter::defaultCenter().addObserver(
        this, platform::Window::DidExitFullScreenNotification, [&](const Notification&) { ++exited; });
    window->toggleFullScreen();
    XId id = xid(*window);
    EXPECT_TRUE(waitFor([&] { return contains(stateNames(id), "_NET_WM_STATE_FULLSCREEN"); }));
    EXPECT_TRUE(waitFor([&] { return rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; }));
    EXPECT_EQ(entered, 1);

    // The user leaves full screen through the manager (a key binding sends this).
    requestState(id, false, "_NET_WM_STATE_FULLSCREEN");
    // The manager, not the program, ended full screen, and the layer must notice: isFullScreen
    // turns false and exactly one exit notification is posted.
    EXPECT_TRUE(waitFor([&] { return !window->isFullScreen(); }));
    EXPECT_EQ(exited, 1);
    // Back under the manager's title bar, the X window shows the content.
    EXPECT_TRUE(waitFor([&] { return rootGeometry(id) == PixelRect { 100, 624, 400, 300 }; }));
    // The X window is the content alone at root y 602 + 22 = 624, height 300, while the layer's
    // frame still counts the 22-point bar, giving 322.
    EXPECT_EQ(window->frame(), (Rect { 100, 100, 400, 322 }));
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The program takes the window out of full screen (a share's end): the
// window is back where and as it was, not where the manager had it.
TEST_F(ManagedX11WindowTest, LeavingFullScreenFromTheProgramPutsTheWindowBackWhereItWas)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable, "full");
    XId id = xid(*window);
    // Waits for the manager to place the window first, so the restore has a known starting point.
    ASSERT_TRUE(waitFor([&] { return rootGeometry(id) == PixelRect { 100, 624, 400, 300 }; }));
    window->toggleFullScreen();
    ASSERT_TRUE(waitFor([&] { return rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; }));
    // This toggle comes from the program, so the layer puts back the geometry saved before
    // entering full screen.
    window->toggleFullScreen();
    EXPECT_TRUE(waitFor([&] {
        return !contains(stateNames(id), "_NET_WM_STATE_FULLSCREEN") && rootGeometry(id) == PixelRect { 100, 624, 400, 300 };
    })) << ::testing::PrintToString(rootGeometry(id));
    // And it stays there: the manager's answers do not move the layer's frame.
    settle();
    // After settle, both the layer's frame and the X geometry still match the values from before
    // full screen.
    EXPECT_EQ(window->frame(), (Rect { 100, 100, 400, 322 }));
    EXPECT_EQ(rootGeometry(id), (PixelRect { 100, 624, 400, 300 }));
}

// Esc takes a full-screen window out of full screen, with a manager or without.
static void expectEscapeLeavesFullScreen(X11Fixture& test)
{
    auto window = test.makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable, "full");
    // The window is made key so Esc reaches it; the focus poll below waits until X focus is really
    // on it before the key is tapped.
    window->makeKeyAndOrderFront();
    window->toggleFullScreen();
    XId id = test.xid(*window);
    ASSERT_TRUE(test.waitFor([&] { return test.rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; }));
    ASSERT_TRUE(test.waitFor([&] { return test.focusedWindow() == id; }));
    test.tapKeysym(XK_Escape);
    EXPECT_TRUE(test.waitFor([&] { return !window->isFullScreen(); }));
    // With a manager the content alone is at 100, 624, 400 by 300; without one the whole frame is
    // at 100, 602, 400 by 322.
    EXPECT_TRUE(test.waitFor([&] { return test.rootGeometry(id) == PixelRect { 100, 624 - (test.server().hasWindowManager() ? 0 : 22), 400, 300 + (test.server().hasWindowManager() ? 0 : 22) }; }))
        << ::testing::PrintToString(test.rootGeometry(id));
    // A window that is not in full screen takes Esc as any other key.
    test.tapKeysym(XK_Escape);
    // settle lets the second Esc be handled; it must not put the window back into full screen.
    test.settle();
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(X11WindowTest, EscapeLeavesFullScreen) { expectEscapeLeavesFullScreen(*this); }
TEST_F(ManagedX11WindowTest, EscapeLeavesFullScreen) { expectEscapeLeavesFullScreen(*this); }

TEST_F(X11WindowTest, TransparentWindowGetsAnAlphaVisualAndAWindowThatIgnoresTheMouseTakesNoInput)
{
    auto below = makeWindow({ 100, 100, 300, 200 }, WindowStyle::Borderless, "below");
    // The overlay covers the same rectangle as the window below and is made non-opaque with a
    // clear background before it is first shown, so its X window gets the 32-bit depth of an alpha
    // visual.
    auto overlay = create<platform::Window>(Rect { 100, 100, 300, 200 }, WindowStyle::Borderless);
    overlay->setOpaque(false);
    overlay->setBackgroundColor(Color::clear());
    overlay->setLevel(WindowLevel::Floating);
    overlay->orderFront();
    XId id = 0;
    ASSERT_TRUE(waitFor([&] { return (id = xid(*overlay)) && isViewable(id); }));
    EXPECT_EQ(depth(id), 32);

    // Ignoring the mouse leaves the X window with no input rectangles, so pointer events pass
    // through; turning it off restores one rectangle.
    overlay->setIgnoresMouseEvents(true);
    settle();
    EXPECT_EQ(inputRectangleCount(id), 0);
    overlay->setIgnoresMouseEvents(false);
    settle();
    EXPECT_EQ(inputRectangleCount(id), 1);
}

TEST_F(X11WindowTest, KeyWindowAndKeyboardFocusFollowEachOther)
{
    auto first = makeWindow({ 100, 100, 200, 100 }, WindowStyle::Titled, "first");
    auto second = makeWindow({ 400, 100, 200, 100 }, WindowStyle::Titled, "second");
    // The window made last is expected to take focus.
    EXPECT_TRUE(waitFor([&] { return focusedWindow() == xid(*second); }));
    first->makeKeyWindow();
    // makeKeyWindow must move X focus; on failure the message prints whether the application is
    // active and whether first is key.
    EXPECT_TRUE(waitFor([&] { return focusedWindow() == xid(*first); })) << "active " << Application::shared().isActive() << " key " << first->isKeyWindow();

    // Focus moved by someone else (a manager, a click) makes that window key.
    focus(xid(*second));
    EXPECT_TRUE(waitFor([&] { return second->isKeyWindow(); }));

    // Focus on another program's window: the application is no longer active.
    XId other = makeForeignWindow({ 0, 0, 50, 50 }, "other");
    focus(other);
    // Focus on another X client's window makes the application inactive; that window is destroyed
    // afterwards.
    EXPECT_TRUE(waitFor([&] { return !Application::shared().isActive(); }));
    destroyForeignWindow(other);
}

} // namespace
