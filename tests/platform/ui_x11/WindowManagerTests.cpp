#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/x11/X11Window.h"

#include "tests/support/x11/XlibWithoutClashes.h"

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

using namespace platform;
using platform::x11::PixelRect;

namespace {

class ManagedWindowTest : public ManagedX11Fixture {
protected:
    // The rightmost small button in the top strip of the manager's frame:
    // the close button of the usual title-bar layouts.
    std::optional<PixelRect> closeButtonOf(XId client)
    {
        XId frame = frameOf(client);
        if (frame == client)
            return std::nullopt;
        PixelRect outer = rootGeometry(frame);
        PixelRect inner = rootGeometry(client);
        std::optional<PixelRect> best;
        std::vector<XId> pending { frame };
        while (!pending.empty()) {
            XId parent = pending.back();
            pending.pop_back();
            ::Window rootReturn = 0;
            ::Window parentReturn = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            XQueryTree(observer(), parent, &rootReturn, &parentReturn, &children, &count);
            for (unsigned int i = 0; i < count; ++i) {
                if (children[i] == client || !isViewable(children[i]))
                    continue;
                pending.push_back(children[i]);
                PixelRect box = rootGeometry(children[i]);
                bool small = box.width >= 6 && box.width <= 32 && box.height >= 6 && box.height <= 32;
                bool inTitle = box.y >= outer.y && box.y + box.height <= inner.y;
                if (small && inTitle && (!best || box.x > best->x))
                    best = box;
            }
            if (children)
                XFree(children);
        }
        return best;
    }

    // Waits until the layer has taken the place where the server shows the
    // window (the user's move through the manager), then lets it settle.
    void waitUntilTheLayerTakesThePlaceShown(platform::Window& window)
    {
        const PixelRect client = rootGeometry(xid(window));
        ASSERT_TRUE(waitFor([&] {
            return system().screenLayout().rootRect(window.contentRectForFrameRect(window.frame())) == client;
        })) << "the layer did not take the place the user gave the window";
        settle();
    }

    void clickRoot(const PixelRect& box)
    {
        Point screen = system().screenLayout().pixelCentre(box.x + box.width / 2, box.y + box.height / 2);
        click(screen);
    }

    // CPU seconds this process and the window manager spend while the loop
    // runs for `seconds` of real time.
    std::pair<double, double> cpuWhileRunning(double seconds)
    {
        auto own = [] {
            rusage usage {};
            getrusage(RUSAGE_SELF, &usage);
            return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                + usage.ru_stime.tv_usec / 1e6;
        };
        auto manager = [this] {
            std::ifstream stat("/proc/" + std::to_string(server().managerPid()) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // Fields after the command's closing parenthesis; utime and stime are 14 and 15.
            std::istringstream rest(text.substr(text.rfind(')') + 2));
            std::string field;
            double ticks = 0;
            for (int index = 3; rest >> field && index <= 15; ++index)
                if (index >= 14)
                    ticks += std::stod(field);
            return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
        };
        double ownBefore = own();
        double managerBefore = manager();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
            RunLoop::main().runOnce(RunLoopMode::Default, 0.1);
        return { own() - ownBefore, manager() - managerBefore };
    }
};

// Stops the window manager in its tracks (a desktop too busy to answer)
// until it goes. The id is that of the fixture's own uncollected child, or
// -1 once it has ended: kill(-1) would reach every program of the user.
class StoppedManager {
public:
    explicit StoppedManager(int pid)
        : m_pid(pid)
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~StoppedManager()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    StoppedManager(const StoppedManager&) = delete;
    StoppedManager& operator=(const StoppedManager&) = delete;

private:
    int m_pid;
};

struct ClosingDelegate : WindowDelegate {
    int asked { 0 };
    bool allow { false };
    bool windowShouldClose(platform::Window&) override
    {
        ++asked;
        return allow;
    }
};

TEST_F(ManagedWindowTest, TitledWindowsWearTheManagersFrameAndBorderlessOnesGoWithout)
{
    auto titled = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Closable, "titled");
    auto bare = makeWindow({ 600, 100, 200, 150 }, WindowStyle::Borderless, "bare");
    settle();
    XId titledId = xid(*titled);
    // The X window shows the content; the manager's title bar stands above it.
    EXPECT_EQ(rootGeometry(titledId), (PixelRect { 100, 624, 400, 300 }));
    PixelRect frame = rootGeometry(frameOf(titledId));
    EXPECT_LT(frame.y, 624);
    EXPECT_TRUE(closeButtonOf(titledId).has_value());
    XId bareId = xid(*bare);
    EXPECT_EQ(rootGeometry(frameOf(bareId)), rootGeometry(bareId));
    EXPECT_EQ(titled->frame(), (Rect { 100, 100, 400, 322 }));
}

// The manager hears a resizable window's minimum size (its content's, under
// the manager's title bar) and keeps a resize by the user at it; a window
// the program makes borderless is free of it, and held to the size the
// program gives it instead, whoever else asks for another.
TEST_F(ManagedWindowTest, TheManagerKeepsAResizableWindowAtItsMinimumSize)
{
    auto window = makeWindow({ 100, 100, 600, 400 }, WindowStyle::Titled | WindowStyle::Resizable, "room");
    window->setMinSize({ 500, 322 });
    settle();
    auto bound = [&](long flag) -> std::optional<std::pair<int, int>> {
        XSizeHints hints {};
        long supplied = 0;
        if (!XGetWMNormalHints(observer(), xid(*window), &hints, &supplied) || !(hints.flags & flag))
            return std::nullopt;
        return flag == PMinSize ? std::pair { hints.min_width, hints.min_height }
                                : std::pair { hints.max_width, hints.max_height };
    };
    auto minimum = [&] { return bound(PMinSize); };
    EXPECT_EQ(bound(PMaxSize), std::nullopt);
    EXPECT_EQ(minimum(), (std::pair { 500, 300 }));

    // The user drags the window's corner inwards, through the manager.
    XResizeWindow(observer(), xid(*window), 300, 200);
    XSync(observer(), xlib::False);
    EXPECT_TRUE(waitFor([&] { return rootGeometry(xid(*window)).width <= 500; }));
    EXPECT_EQ(rootGeometry(xid(*window)).width, 500);
    EXPECT_EQ(rootGeometry(xid(*window)).height, 300);
    EXPECT_TRUE(waitFor([&] { return window->frame().size == Size { 500, 322 }; }))
        << window->frame().width() << " by " << window->frame().height();

    window->setStyleMask(WindowStyle::Borderless);
    window->setFrame({ 0, 0, 300, 50 });
    settle();
    EXPECT_EQ(minimum(), (std::pair { 300, 50 }));
    EXPECT_EQ(bound(PMaxSize), (std::pair { 300, 50 }));
    EXPECT_TRUE(waitFor([&] { return rootGeometry(xid(*window)).width == 300; })) << "the strip was held to the minimum";

    // Another program asks for another size, as xdotool does.
    XResizeWindow(observer(), xid(*window), 1200, 400);
    XSync(observer(), xlib::False);
    settle();
    waitFor([&] { return rootGeometry(xid(*window)).width != 300; }, 1);
    EXPECT_EQ(rootGeometry(xid(*window)), (PixelRect { 0, x11test::XvfbServer::kHeight - 50, 300, 50 }));
    EXPECT_EQ(window->frame(), (Rect { 0, 0, 300, 50 }));
}

// A manager carries out a move and resize the window asked for without
// telling it the new place (only the size, inside its frame); when it does so
// late, the window still stays where it asked to be, children and all.
TEST_F(ManagedWindowTest, AMoveTheManagerCarriesOutLateLeavesTheWindowWhereItAsked)
{
    auto window = makeWindow({ 300, 300, 400, 300 }, WindowStyle::Borderless, "strip");
    auto child = makeWindow({ 300, 400, 200, 100 }, WindowStyle::Borderless, "overlay");
    window->addChildWindow(child);
    settle();
    {
        StoppedManager busy(server().managerPid());
        window->setFrame({ 0, 0, 300, 50 });
        // Past the time the window waits for its own requests to be carried
        // out. Nothing here waits on the X server: a manager stopped while it
        // held the server grabbed would hold every other client too, this
        // test among them, and never be let go on again.
        std::this_thread::sleep_for(
            std::chrono::duration<double>(platform::x11::X11Window::kRequestPatienceSeconds + 0.3));
    }
    PixelRect asked { 0, x11test::XvfbServer::kHeight - 50, 300, 50 };
    ASSERT_TRUE(waitFor([&] { return rootGeometry(xid(*window)) == asked; }, 10))
        << "shown at " << testing::PrintToString(rootGeometry(xid(*window))) << ", the window's frame "
        << testing::PrintToString(window->frame());
    settle();
    EXPECT_EQ(window->frame(), (Rect { 0, 0, 300, 50 }));
    EXPECT_EQ(child->frame(), (Rect { 0, 100, 200, 100 }));
    EXPECT_EQ(rootGeometry(xid(*child)), (PixelRect { 0, x11test::XvfbServer::kHeight - 200, 200, 100 }));
}

TEST_F(ManagedWindowTest, TheManagersCloseButtonAsksTheDelegateLikeTheLayersOwn)
{
    auto window = makeWindow({ 100, 100, 400, 300 },
        WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable, "closing");
    auto delegate = std::make_shared<ClosingDelegate>();
    window->setDelegate(delegate);
    settle();
    auto close = closeButtonOf(xid(*window));
    ASSERT_TRUE(close);
    clickRoot(*close);
    ASSERT_TRUE(waitFor([&] { return delegate->asked == 1; }));
    settle();
    EXPECT_TRUE(window->isVisible());

    // A controller that retargets the close button hears the manager's close too.
    int retargeted = 0;
    auto button = window->standardWindowButton(WindowButton::Close);
    auto original = button->action();
    button->setAction([&](Object& sender) {
        ++retargeted;
        original(sender);
    });
    delegate->allow = true;
    clickRoot(*close);
    ASSERT_TRUE(waitFor([&] { return window->isClosed(); }));
    EXPECT_EQ(retargeted, 1);
    EXPECT_EQ(delegate->asked, 2);
}

TEST_F(ManagedWindowTest, ASheetWaitsWithoutCostAndItsButtonAnswers)
{
    auto window = makeWindow({ 200, 200, 480, 320 }, WindowStyle::Titled | WindowStyle::Closable, "login");
    auto alert = create<Alert>();
    alert->setMessageText("A new version is required");
    alert->addButton("OK");
    long answer = 0;
    alert->beginSheetModal(window, [&](long response) { answer = response; });
    auto sheet = alert->window();
    ASSERT_TRUE(waitFor([&] { return xid(*sheet) && isViewable(xid(*sheet)); }));
    // Whatever the manager does with focus at first, it settles.
    auto [ownWarmUp, managerWarmUp] = cpuWhileRunning(1);
    (void)ownWarmUp;
    (void)managerWarmUp;
    auto [own, manager] = cpuWhileRunning(3);
    EXPECT_LT(own, 0.3) << "the client kept busy while the sheet waited";
    EXPECT_LT(manager, 0.3) << "the window manager kept busy while the sheet waited";
    EXPECT_TRUE(sheet->isKeyWindow());

    auto ok = alert->buttons().front();
    Point centre = ok->convertPointToView({ ok->bounds().midX(), ok->bounds().midY() }, nullptr);
    click(sheet->convertPointToScreen(centre));
    ASSERT_TRUE(waitFor([&] { return answer != 0; }));
    EXPECT_EQ(answer, ModalResponse::FirstButton);
    EXPECT_TRUE(waitFor([&] { return !isViewable(xid(*sheet)) || !xid(*sheet); }));
}

// What a person does with a window's minimise button, the manager's or the
// window's own: the manager keeps the window in its list, and brings it back
// from there with its frame, place, size and contents.
TEST_F(ManagedWindowTest, AMinimisedWindowStaysWithTheManagerAndComesBackAsItWas)
{
    struct Way {
        const char* name;
        std::function<void(platform::Window&)> minimise;
    };
    const Way ways[] = {
        { "the manager's button", [this](platform::Window& window) { requestMinimise(xid(window)); } },
        { "the window's own button",
            [](platform::Window& window) { window.standardWindowButton(WindowButton::Miniaturize)->performClick(); } },
    };
    auto window = makeWindow({ 150, 150, 360, 240 },
        WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable | WindowStyle::Resizable, "lesson");
    auto patch = create<View>(Rect { 40, 30, 120, 80 });
    patch->setWantsLayer(true);
    patch->layer().setBackgroundColor(Color { 0.2, 0.5, 0.9, 1 });
    window->contentView()->addSubview(patch);
    settle();
    XId id = xid(*window);
    ASSERT_NE(frameOf(id), id) << "the manager gave the window no frame";
    PixelRect client = rootGeometry(id);
    PixelRect framed = rootGeometry(frameOf(id));
    Rect frame = window->frame();

    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.minimise(*window);
        ASSERT_TRUE(waitFor([&] { return !isViewable(id) && wmState(id) == IconicState; }))
            << "not minimised: WM_STATE " << wmState(id);
        settle();
        EXPECT_TRUE(window->isMiniaturized());
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(managerListsClient(id)) << "the manager let go of the minimised window";

        requestActivation(id);
        ASSERT_TRUE(waitFor([&] { return isViewable(id); })) << "the window never came back";
        settle();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMiniaturized());
        EXPECT_EQ(wmState(id), NormalState);
        EXPECT_NE(frameOf(id), id) << "back without the manager's frame";
        // The manager may show the frame growing back first.
        EXPECT_TRUE(waitFor([&] { return rootGeometry(id) == client && rootGeometry(frameOf(id)) == framed; }))
            << ::testing::PrintToString(rootGeometry(id)) << " in " << ::testing::PrintToString(rootGeometry(frameOf(id)));
        EXPECT_EQ(window->frame(), frame);
        EXPECT_TRUE(waitFor([&] { return pixelsDifferingFromRendering(*window) == 0; }))
            << pixelsDifferingFromRendering(*window) << " pixels differ from what the window draws";
    }
}

// Minimised and restored, by the program or as a person does through the
// manager, and more than once, a window comes back exactly where it stood:
// also where the user put it at the screen's top edge, above the strip the
// layer keeps free for a menu bar, which no X desktop has. The layer's
// frame and the server's place of the window and its frame agree.
TEST_F(ManagedWindowTest, AMinimisedWindowComesBackExactlyWhereItStood)
{
    auto window = makeWindow({ 300, 300, 600, 400 },
        WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable | WindowStyle::Resizable, "room");
    settle();
    const XId id = xid(*window);
    ASSERT_NE(frameOf(id), id) << "the manager gave the window no frame";
    const PixelRect opened = rootGeometry(id);
    const int titleBar = opened.y - rootGeometry(frameOf(id)).y;
    const int border = opened.x - rootGeometry(frameOf(id)).x;

    // Where the user drags the manager's frame to: its top-left corner.
    struct Place {
        const char* name;
        int x;
        int y;
    };
    const Place places[] = { { "at the top edge", 101, 0 }, { "in the middle", 340, 300 }, { "at the left edge", 0, 300 } };
    struct Way {
        const char* name;
        std::function<void()> minimise;
        std::function<void()> restore;
    };
    auto byProgram = [&] { window->miniaturize(); };
    auto backByProgram = [&] { window->deminiaturize(); };
    // As the manager's button does, and XIconifyWindow() in another program.
    auto byManager = [&] { requestMinimise(id); };
    // As a task bar does.
    auto backByManager = [&] { requestActivation(id); };
    const Way ways[] = { { "the program both ways", byProgram, backByProgram },
        { "the manager both ways", byManager, backByManager },
        { "the program, then the manager", byProgram, backByManager },
        { "the manager, then the program", byManager, backByProgram } };

    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        XMoveWindow(observer(), id, place.x + border, place.y + titleBar);
        XSync(observer(), xlib::False);
        ASSERT_TRUE(waitFor([&] { return frameCornerIsAt(id, place.x, place.y); }))
            << "the window never moved: " << ::testing::PrintToString(rootGeometry(frameOf(id)));
        const PixelRect client = rootGeometry(id);
        const PixelRect framed = rootGeometry(frameOf(id));
        ASSERT_NO_FATAL_FAILURE(waitUntilTheLayerTakesThePlaceShown(*window));
        const Rect frame = window->frame();
        for (const auto& way : ways) {
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
                way.minimise();
                ASSERT_TRUE(waitFor([&] { return !isViewable(id) && wmState(id) == IconicState && window->isMiniaturized(); }))
                    << "not minimised: WM_STATE " << wmState(id);
                settle();
                way.restore();
                ASSERT_TRUE(waitFor([&] { return isViewable(id) && !window->isMiniaturized(); })) << "never restored";
                settle();
                // The manager may show the frame growing back first.
                EXPECT_TRUE(waitFor([&] {
                    return rootGeometry(id) == client && rootGeometry(frameOf(id)) == framed && window->frame() == frame;
                })) << "back at " << ::testing::PrintToString(rootGeometry(id)) << " in "
                    << ::testing::PrintToString(rootGeometry(frameOf(id))) << ", was at "
                    << ::testing::PrintToString(client) << "; the layer's frame moved by "
                    << window->frame().x() - frame.x() << ", " << window->frame().y() - frame.y();
                settle();
                EXPECT_EQ(rootGeometry(id), client) << "the window moved on after it came back";
                EXPECT_EQ(window->frame(), frame);
            }
        }
    }
}

// Hidden and shown again by the program (as the login window while a lesson
// is open), a window the user moved through the manager comes back exactly
// where he left it, however the manager was asked to move it: also at the
// screen's top edge, above the strip the layer keeps free for a menu bar,
// and with the manager's frame around it where it stood. Letting go of a
// withdrawn window, openbox leaves it where it likes (at its frame's corner
// after a pager's move), which is no place of the user's. A window never
// moved comes back in place too.
TEST_F(ManagedWindowTest, AHiddenWindowComesBackExactlyWhereTheUserLeftIt)
{
    struct Kind {
        const char* name;
        unsigned style;
    };
    const Kind kinds[] = {
        { "a window of a fixed size", WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable },
        { "a resizable window",
            WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable | WindowStyle::Resizable },
    };
    // How the manager comes to move the frame's top-left corner to (x, y).
    struct Mover {
        const char* name;
        std::function<void(XId id, int x, int y)> move;
    };
    const Mover movers[] = {
        { "a pager's request", [this](XId id, int x, int y) { requestFrameMove(id, x, y); } },
        { "a drag of the title bar", [this](XId id, int x, int y) { dragFrameTo(id, x, y); } },
        { "another program's move of the window",
            [this](XId id, int x, int y) {
                const PixelRect client = rootGeometry(id);
                const PixelRect framed = rootGeometry(frameOf(id));
                XMoveWindow(observer(), id, x + client.x - framed.x, y + client.y - framed.y);
                XSync(observer(), xlib::False);
            } },
    };
    struct Place {
        const char* name;
        std::optional<std::pair<int, int>> frameCorner;
    };
    const Place places[] = { { "never moved", std::nullopt }, { "in the middle", std::pair { 150, 300 } },
        { "at the top edge", std::pair { 101, 0 } }, { "at the left edge", std::pair { 0, 300 } } };
    for (const auto& kind : kinds) {
        for (const auto& mover : movers) {
            SCOPED_TRACE(std::string(kind.name) + " moved by " + mover.name);
            auto window = makeWindow({ 300, 300, 600, 400 }, kind.style, "login");
            settle();
            const XId id = xid(*window);
            ASSERT_NE(frameOf(id), id) << "the manager gave the window no frame";
            for (const auto& place : places) {
                SCOPED_TRACE(place.name);
                if (place.frameCorner) {
                    const auto [x, y] = *place.frameCorner;
                    mover.move(id, x, y);
                    ASSERT_TRUE(waitFor([&] { return frameCornerIsAt(id, x, y); }))
                        << "the window never moved: " << ::testing::PrintToString(rootGeometry(frameOf(id)));
                }
                const PixelRect client = rootGeometry(id);
                const PixelRect framed = rootGeometry(frameOf(id));
                ASSERT_NO_FATAL_FAILURE(waitUntilTheLayerTakesThePlaceShown(*window));
                const Rect frame = window->frame();
                for (int round = 1; round <= 2; ++round) {
                    SCOPED_TRACE("round " + std::to_string(round));
                    window->orderOut();
                    ASSERT_TRUE(waitFor([&] { return !isViewable(id) && wmState(id) == 0; }))
                        << "not withdrawn: WM_STATE " << wmState(id);
                    settle();
                    window->makeKeyAndOrderFront();
                    ASSERT_TRUE(waitFor([&] { return isViewable(id) && frameOf(id) != id; })) << "never shown again";
                    // The manager may show the frame on its way first.
                    EXPECT_TRUE(waitFor([&] {
                        return rootGeometry(id) == client && rootGeometry(frameOf(id)) == framed
                            && window->frame() == frame;
                    })) << "back at " << ::testing::PrintToString(rootGeometry(id)) << " in "
                        << ::testing::PrintToString(rootGeometry(frameOf(id))) << ", was at "
                        << ::testing::PrintToString(client) << " in " << ::testing::PrintToString(framed)
                        << "; the layer's frame moved by " << window->frame().x() - frame.x() << ", "
                        << window->frame().y() - frame.y();
                    settle();
                    EXPECT_EQ(rootGeometry(id), client) << "the window moved on after it came back";
                    EXPECT_EQ(window->frame(), frame);
                }
            }
            window->close();
            settle();
        }
    }
}

// Maximised by the manager's button or by the program, a window is zoomed as
// the manager keeps it: its frame is the work area and the layer knows where
// its content shows; restored either way, it is back where it was.
TEST_F(ManagedWindowTest, AWindowIsZoomedExactlyWhileTheManagerKeepsItMaximised)
{
    auto window = makeWindow({ 150, 150, 500, 300 }, WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Resizable,
        "lesson");
    settle();
    const XId id = xid(*window);
    const PixelRect client = rootGeometry(id);
    const Rect frame = window->frame();
    // Where the layer has the window's content, in root pixels.
    auto contentInRoot = [&] { return system().screenLayout().rootRect(window->contentRectForFrameRect(window->frame())); };
    auto byManager = [&](bool maximise) {
        requestState(id, maximise, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    auto byProgram = [&](bool maximise) { window->setZoomed(maximise); };
    struct Way {
        const char* name;
        std::function<void(bool)> maximise;
        std::function<void(bool)> restore;
    };
    for (const auto& way : { Way { "the manager's button both ways", byManager, byManager },
             Way { "the program both ways", byProgram, byProgram }, Way { "the manager, then the program", byManager, byProgram },
             Way { "the program, then the manager", byProgram, byManager } }) {
        SCOPED_TRACE(way.name);
        way.maximise(true);
        EXPECT_TRUE(waitFor([&] {
            return window->isZoomed() && isMaximised(id) && rootGeometry(frameOf(id)) == workArea()
                && contentInRoot() == rootGeometry(id);
        })) << "zoomed " << window->isZoomed() << ", maximised " << isMaximised(id) << ", content "
            << ::testing::PrintToString(contentInRoot()) << " shown at " << ::testing::PrintToString(rootGeometry(id));
        EXPECT_EQ(window->placement(), (WindowPlacement { frame, true, false }));

        way.restore(false);
        EXPECT_TRUE(waitFor([&] { return !window->isZoomed() && !isMaximised(id) && rootGeometry(id) == client; }))
            << "back at " << ::testing::PrintToString(rootGeometry(id));
        settle();
        EXPECT_EQ(window->frame(), frame);
    }
}

// Full screen entered from the maximised state keeps that state behind it,
// though a manager may show only full screen meanwhile (openbox does):
// leaving full screen finds the window maximised, and ending that finds it
// where it was. Put back by a placement, the window asks for both states
// in turn and gets the same.
TEST_F(ManagedWindowTest, AMaximisedWindowInFullScreenIsMaximisedAgainWhenFullScreenEnds)
{
    auto window = makeWindow({ 150, 150, 500, 300 }, WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Resizable,
        "lesson");
    settle();
    const XId id = xid(*window);
    const PixelRect client = rootGeometry(id);
    const Rect frame = window->frame();
    const PixelRect screen { 0, 0, x11test::XvfbServer::kWidth, x11test::XvfbServer::kHeight };
    auto fullScreenShown = [&] {
        auto names = stateNames(id);
        return std::find(names.begin(), names.end(), "_NET_WM_STATE_FULLSCREEN") != names.end();
    };
    auto byManager = [&](bool enter) { requestState(id, enter, "_NET_WM_STATE_FULLSCREEN"); };
    auto byProgram = [&](bool enter) {
        if (window->isFullScreen() != enter)
            window->toggleFullScreen();
    };
    auto maximiseByManager = [&] {
        requestState(id, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        return waitFor([&] { return window->isZoomed() && isMaximised(id); });
    };
    struct Way {
        const char* name;
        std::function<bool()> maximiseAndEnter;
        std::function<void(bool)> leave;
    };
    const Way ways[] = {
        { "the manager both ways", [&] { return maximiseByManager() && (byManager(true), true); }, byManager },
        { "the program both ways", [&] { return maximiseByManager() && (byProgram(true), true); }, byProgram },
        { "the manager, then the program", [&] { return maximiseByManager() && (byManager(true), true); }, byProgram },
        { "the program, then the manager", [&] { return maximiseByManager() && (byProgram(true), true); }, byManager },
        { "a placement, then the manager",
            [&] {
                window->setPlacement({ frame, true, true });
                return true;
            },
            byManager },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(way.maximiseAndEnter()) << "never maximised";
        EXPECT_TRUE(waitFor([&] { return window->isFullScreen() && fullScreenShown() && rootGeometry(frameOf(id)) == screen; }))
            << "full screen " << window->isFullScreen() << ", shown at " << ::testing::PrintToString(rootGeometry(frameOf(id)));
        settle();
        EXPECT_TRUE(window->isZoomed()) << "the zoom is lost in full screen";
        EXPECT_EQ(window->placement(), (WindowPlacement { frame, true, true }));

        way.leave(false);
        EXPECT_TRUE(waitFor([&] {
            return !window->isFullScreen() && !fullScreenShown() && isMaximised(id) && rootGeometry(frameOf(id)) == workArea();
        })) << "full screen " << window->isFullScreen() << ", maximised " << isMaximised(id) << ", shown at "
            << ::testing::PrintToString(rootGeometry(frameOf(id)));
        settle();
        EXPECT_TRUE(window->isZoomed());
        EXPECT_EQ(window->placement(), (WindowPlacement { frame, true, false }));

        requestState(id, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        EXPECT_TRUE(waitFor([&] { return !window->isZoomed() && !isMaximised(id) && rootGeometry(id) == client; }))
            << "back at " << ::testing::PrintToString(rootGeometry(id));
        settle();
        EXPECT_EQ(window->frame(), frame);
    }
}

// An alert sheet is modal to its window: a click on the window behind it
// goes nowhere, Return presses its first button and Esc its cancel button.
TEST_F(ManagedWindowTest, ASheetKeepsClicksFromItsWindowAndAnswersReturnAndEsc)
{
    auto window = makeWindow({ 200, 200, 480, 320 }, WindowStyle::Titled | WindowStyle::Closable, "room");
    int presses = 0;
    auto behind = Button::withTitle("Leave", nullptr, [&](Object&) { ++presses; });
    behind->setFrame({ 20, 20, 100, 30 });
    window->contentView()->addSubview(behind);
    settle();
    auto clickBehind = [&] {
        Point centre = behind->convertPointToView({ behind->bounds().midX(), behind->bounds().midY() }, nullptr);
        click(window->convertPointToScreen(centre));
        settle();
        waitFor([] { return false; }, 0.2);
    };

    struct Key {
        const char* name;
        unsigned long keysym;
        long answer;
    };
    for (const Key& key : { Key { "Esc", XK_Escape, ModalResponse::SecondButton },
             Key { "Return", XK_Return, ModalResponse::FirstButton } }) {
        SCOPED_TRACE(key.name);
        auto alert = create<Alert>();
        alert->setMessageText("Leave the lesson?");
        alert->addButton("OK");
        alert->addButton("Cancel");
        alert->window()->setStyleMask(WindowStyle::Borderless);
        long answer = 0;
        alert->beginSheetModal(window, [&](long response) { answer = response; });
        auto sheet = alert->window();
        ASSERT_TRUE(waitFor([&] { return xid(*sheet) && isViewable(xid(*sheet)); }));

        clickBehind();
        EXPECT_EQ(presses, 0) << "the window behind the sheet took a click";
        EXPECT_EQ(answer, 0);

        tapKeysym(key.keysym);
        ASSERT_TRUE(waitFor([&] { return answer != 0; })) << "the key answered nothing";
        EXPECT_EQ(answer, key.answer);
        EXPECT_TRUE(waitFor([&] { return !xid(*sheet) || !isViewable(xid(*sheet)); }));
    }
    clickBehind();
    EXPECT_EQ(presses, 1) << "without a sheet the window takes clicks again";
}

} // namespace
