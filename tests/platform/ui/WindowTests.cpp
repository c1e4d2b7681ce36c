#include "UIFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Screen.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

class WindowTest : public UIFixture { };

struct RecordingDelegate : WindowDelegate {
    std::vector<std::string> calls;
    Rect frameAtResize;
    Window* window { nullptr };
    bool allowClose { true };
    bool windowShouldClose(Window&) override
    {
        calls.push_back("shouldClose");
        return allowClose;
    }
    void windowDidResize(Window& w) override
    {
        calls.push_back("didResize");
        frameAtResize = w.frame();
    }
    void windowWillEnterFullScreen(Window&) override { calls.push_back("willEnter"); }
    void windowDidEnterFullScreen(Window&) override { calls.push_back("didEnter"); }
    void windowWillExitFullScreen(Window&) override { calls.push_back("willExit"); }
    void windowDidExitFullScreen(Window&) override { calls.push_back("didExit"); }
};

TEST_F(WindowTest, TitledWindowFrameHoldsTheTitleBarAboveTheContent)
{
    auto window = create<Window>(Rect { 100, 100, 400, 300 }, WindowStyle::Titled);
    EXPECT_EQ(window->frame(), (Rect { 100, 100, 400, 322 }));
    EXPECT_EQ(window->contentView()->frame(), (Rect { 0, 0, 400, 300 }));
    // Full-size content spans the whole frame.
    window->setStyleMask(WindowStyle::Titled | WindowStyle::FullSizeContentView);
    EXPECT_EQ(window->contentView()->frame(), (Rect { 0, 0, 400, 322 }));
    EXPECT_EQ(window->frameView()->subviews().back()->className(), "NSTitlebarContainerView");
}

TEST_F(WindowTest, ChildWindowsMoveHideAndShowWithTheirParent)
{
    auto parent = makeWindow({ 100, 100, 400, 300 });
    auto child = create<Window>(Rect { 150, 150, 100, 100 }, WindowStyle::FullSizeContentView);
    parent->addChildWindow(child, WindowOrdering::Above);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->parentWindow(), parent);
    EXPECT_EQ(Application::shared().orderedWindows().front(), child);

    parent->setFrameOrigin({ 130, 90 });
    EXPECT_EQ(child->frame().origin, (Point { 180, 140 }));

    parent->orderOut();
    EXPECT_FALSE(child->isVisible());
    parent->makeKeyAndOrderFront();
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(Application::shared().orderedWindows().front(), child);

    // Detached, the child stays put when the parent moves.
    parent->removeChildWindow(child);
    parent->setFrameOrigin({ 0, 0 });
    EXPECT_EQ(child->frame().origin, (Point { 180, 140 }));
    EXPECT_TRUE(parent->childWindows().empty());
}

// What a window manager or another program does to a window: the window
// takes the place, but a child that keeps its place stays, a window the user
// may not resize keeps its size (and the top edge the desktop gave it), and
// a place rule has the last word.
TEST_F(WindowTest, ADesktopPlaceMovesTheFollowingChildrenAndLeavesWhatTheWindowRefuses)
{
    auto strip = makeWindow({ 0, 0, 656, 56 }, WindowStyle::FullSizeContentView);
    auto follower = create<Window>(Rect { 700, 0, 100, 56 }, WindowStyle::Borderless);
    auto keeper = create<Window>(Rect { 0, 56, 1230, 822 }, WindowStyle::Borderless);
    strip->addChildWindow(follower, WindowOrdering::Above);
    strip->addChildWindow(keeper, WindowOrdering::Above, ChildMotion::KeepsPlace);

    strip->desktopDidPlace({ 40, 100, 656, 56 });
    EXPECT_EQ(strip->frame(), (Rect { 40, 100, 656, 56 }));
    EXPECT_EQ(follower->frame(), (Rect { 740, 100, 100, 56 }));
    EXPECT_EQ(keeper->frame(), (Rect { 0, 56, 1230, 822 })) << "a child that keeps its place moved";
    EXPECT_TRUE(keeper->isVisible());

    // Resized as X resizes, from the top-left corner: the strip keeps its
    // size and its top edge.
    strip->desktopDidPlace({ 40, 156 - 400, 1200, 400 });
    EXPECT_EQ(strip->frame(), (Rect { 40, 100, 656, 56 }));
    EXPECT_EQ(keeper->frame(), (Rect { 0, 56, 1230, 822 }));
    // A window the user may resize takes the desktop's size.
    auto resizable = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable);
    resizable->desktopDidPlace({ 100, 100, 600, 500 });
    EXPECT_EQ(resizable->frame(), (Rect { 100, 100, 600, 500 }));

    strip->setDesktopPlaceRule([](const Rect& offered) { return Rect { { offered.x(), 0 }, offered.size }; });
    strip->desktopDidPlace({ 300, 500, 656, 56 });
    EXPECT_EQ(strip->frame(), (Rect { 300, 0, 656, 56 }));
    EXPECT_EQ(follower->frame(), (Rect { 1000, 0, 100, 56 }));
    EXPECT_EQ(keeper->frame(), (Rect { 0, 56, 1230, 822 }));

    // Taken off and added again plainly, the child moves with its parent again.
    strip->removeChildWindow(keeper);
    strip->addChildWindow(keeper, WindowOrdering::Above);
    strip->setFrameOrigin({ 0, 0 });
    EXPECT_EQ(keeper->frame(), (Rect { -300, 56, 1230, 822 }));
}

// A question shows whole on the visible area of its window's screen (here
// 1440 by 878 under the menu bar), however far its window reaches off it.
TEST_F(WindowTest, ASheetShowsWholeOnTheScreenWhereverItsWindowStands)
{
    const Rect visible = Screen::screens().front()->visibleFrame();
    struct Case {
        const char* where;
        Rect frame;
    };
    for (const auto& [where, frame] : { Case { "reaching above the screen", { 0, 156, 1070, 946 } },
             Case { "reaching past the right edge", { 1300, 100, 400, 300 } },
             Case { "reaching past the left and bottom edges", { -300, -250, 400, 300 } } }) {
        SCOPED_TRACE(where);
        auto window = makeWindow(frame, WindowStyle::FullSizeContentView);
        auto sheet = create<Window>(Rect { 0, 0, 300, 100 }, WindowStyle::Titled);
        window->beginSheet(sheet, nullptr);
        EXPECT_TRUE(visible.contains(sheet->frame()));
        // It goes with its window and stays whole on the screen.
        window->setFrameOrigin({ frame.x() + 100, frame.y() + 100 });
        EXPECT_TRUE(visible.contains(sheet->frame()));
        window->endSheet(*sheet);
        window->close();
    }
    // A sheet of a window well on the screen stands centred under its top.
    auto window = makeWindow({ 100, 100, 600, 400 }, WindowStyle::FullSizeContentView);
    auto sheet = create<Window>(Rect { 0, 0, 300, 100 }, WindowStyle::Titled);
    window->beginSheet(sheet, nullptr);
    EXPECT_EQ(sheet->frame().origin, (Point { 250, 500 - sheet->frame().height() }));
    window->endSheet(*sheet);
}

TEST_F(WindowTest, AChildAddedLaterStandsOverTheEarlierOnesAndASheetOverThemAll)
{
    // A see-through overlay first, a tool bar over it later, both on the
    // parent: the tool bar takes the presses where they overlap, and keeps
    // its place whenever the family comes forward again.
    auto parent = makeWindow({ 0, 0, 800, 60 });
    auto overlay = create<Window>(Rect { 0, 60, 800, 600 }, WindowStyle::FullSizeContentView);
    auto tools = create<Window>(Rect { 100, 100, 200, 40 }, WindowStyle::Titled);
    auto popUp = create<Window>(Rect { 120, 150, 100, 40 }, WindowStyle::Borderless);
    parent->addChildWindow(overlay, WindowOrdering::Above);
    parent->addChildWindow(tools, WindowOrdering::Above);
    auto order = [] { return Application::shared().orderedWindows(); };
    EXPECT_EQ(order(), (std::vector<std::shared_ptr<Window>> { tools, overlay, parent }));
    ui().click({ 150, 120 });
    EXPECT_TRUE(tools->isKeyWindow()) << "the press went to the overlay under the tool bar";

    // Another window comes forward, then the family again; a child added
    // again keeps its place in the family too.
    auto other = makeWindow({ 0, 0, 800, 800 });
    parent->addChildWindow(popUp, WindowOrdering::Above);
    EXPECT_EQ(order().front(), other);
    parent->makeKeyAndOrderFront();
    EXPECT_EQ(order(), (std::vector<std::shared_ptr<Window>> { popUp, tools, overlay, parent, other }));
    parent->addChildWindow(tools, WindowOrdering::Above);
    EXPECT_EQ(order().front(), tools);

    // A sheet on the parent shows over all of its children.
    auto sheet = create<Window>(Rect { 0, 0, 300, 100 }, WindowStyle::Titled);
    parent->beginSheet(sheet, nullptr);
    EXPECT_EQ(order().front(), sheet);
    parent->makeKeyAndOrderFront();
    EXPECT_EQ(order().front(), sheet);
    parent->endSheet(*sheet);
}

TEST_F(WindowTest, ASheetOnAChildWindowHoldsThePressesOfTheWholeFamily)
{
    // A strip with a button, an overlay over the screen above it, and a
    // question on the overlay: the strip's button takes no press until the
    // question is answered; the question's own button does.
    auto strip = makeWindow({ 0, 0, 800, 60 });
    int pressed = 0;
    auto button = create<Button>();
    button->setFrame({ 10, 10, 80, 40 });
    button->setAction([&](Object&) { ++pressed; });
    strip->contentView()->addSubview(button);
    auto overlay = create<Window>(Rect { 0, 60, 800, 600 }, WindowStyle::FullSizeContentView);
    strip->addChildWindow(overlay, WindowOrdering::Above);
    auto sheet = create<Window>(Rect { 0, 0, 300, 100 }, WindowStyle::Titled);
    auto answer = create<Button>();
    answer->setFrame({ 10, 10, 80, 40 });
    int answered = 0;
    answer->setAction([&](Object&) { ++answered; });
    sheet->contentView()->addSubview(answer);
    overlay->beginSheet(sheet, nullptr);
    EXPECT_EQ(strip->sheetHoldingFamily(), sheet);
    EXPECT_EQ(sheet->sheetHoldingFamily(), nullptr);

    ui().click(*button);
    EXPECT_EQ(pressed, 0) << "the strip took a press under the question";
    EXPECT_TRUE(sheet->isKeyWindow()) << "the press did not give the question the keyboard";
    ui().click(*answer);
    EXPECT_EQ(answered, 1);
    overlay->endSheet(*sheet);
    ui().click(*button);
    EXPECT_EQ(pressed, 1);

    // Keys that reach the strip (the window the desktop gave the keyboard)
    // go to a question on the overlay: Esc answers it with Cancel.
    auto alert = create<Alert>();
    alert->addButton("OK");
    alert->addButton("Cancel");
    std::optional<long> response;
    alert->beginSheetModal(overlay, [&](long answer) { response = answer; });
    for (auto type : { EventType::KeyDown, EventType::KeyUp }) {
        auto key = Event::key(type, "", KeyCode::Escape);
        key.setWindow(strip);
        Application::shared().sendEvent(key);
    }
    EXPECT_EQ(response, ModalResponse::FirstButton + 1);
}

TEST_F(WindowTest, ChildAddedToAHiddenParentAppearsWithIt)
{
    auto parent = create<Window>(Rect { 0, 0, 200, 200 }, WindowStyle::Titled);
    auto child = create<Window>(Rect { 10, 10, 50, 50 }, WindowStyle::Borderless);
    parent->addChildWindow(child);
    EXPECT_FALSE(child->isVisible());
    parent->orderFront();
    EXPECT_TRUE(child->isVisible());
}

TEST_F(WindowTest, FullScreenTakesTheScreenFrameAndResizesSynchronously)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable);
    auto delegate = std::make_shared<RecordingDelegate>();
    window->setDelegate(delegate);
    int resizeNotes = 0;
    NotificationCenter::defaultCenter().addObserver(this, Window::DidResizeNotification,
        [&](const Notification&) { ++resizeNotes; }, window.get());
    Rect before = window->frame();

    window->toggleFullScreen();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->frame(), (Rect { 0, 0, 1440, 900 }));
    EXPECT_EQ(delegate->frameAtResize, (Rect { 0, 0, 1440, 900 }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "willEnter", "didResize", "didEnter" }));
    EXPECT_EQ(resizeNotes, 1);
    EXPECT_EQ(window->contentView()->frame(), (Rect { 0, 0, 1440, 900 }));

    delegate->calls.clear();
    window->setCollectionBehavior(CollectionBehavior::MoveToActiveSpace | CollectionBehavior::FullScreenNone);
    window->toggleFullScreen();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->frame(), before);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "willExit", "didResize", "didExit" }));

    // "No full screen" refuses to enter.
    window->toggleFullScreen();
    EXPECT_FALSE(window->isFullScreen());
}

// Zoomed, a window fills its screen's visible area and gets its own frame
// back when the zoom ends; a frame the program sets ends the zoom; only a
// resizable window out of full screen zooms.
TEST_F(WindowTest, AZoomedWindowFillsTheVisibleAreaAndEndsItsZoomWithItsOwnFrame)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable);
    const Rect own = window->frame();
    window->setZoomed(true);
    EXPECT_TRUE(window->isZoomed());
    EXPECT_EQ(window->frame(), Screen::screens().front()->visibleFrame());
    EXPECT_EQ(window->placement(), (WindowPlacement { own, true, false }));
    window->setZoomed(false);
    EXPECT_FALSE(window->isZoomed());
    EXPECT_EQ(window->frame(), own);

    window->setZoomed(true);
    window->setFrame({ 50, 60, 500, 400 });
    EXPECT_FALSE(window->isZoomed());
    EXPECT_EQ(window->frame(), (Rect { 50, 60, 500, 400 }));

    auto fixed = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled);
    fixed->setZoomed(true);
    EXPECT_FALSE(fixed->isZoomed());
    window->toggleFullScreen();
    window->setZoomed(true);
    EXPECT_FALSE(window->isZoomed());
}

// A placement puts a window back as it stood, whatever it stands as now:
// at its frame exactly (above the menu bar's strip too, where a window
// manager may have put it), zoomed or in full screen again, or both, full
// screen ending in the zoom; a frame no screen shows any more goes to the
// top left of the first screen.
TEST_F(WindowTest, APlacementPutsTheWindowBackAsItStood)
{
    const Rect screen { 0, 0, 1440, 900 };
    const Rect visible { 0, 0, 1440, 878 };
    const Rect own { 100, 100, 400, 322 };
    enum class Now { Plain, Zoomed, FullScreen };
    struct Case {
        const char* what;
        WindowPlacement asked;
        Rect frame;
        WindowPlacement kept;
    };
    const Case cases[] = {
        { "plain", { own, false, false }, own, { own, false, false } },
        { "at the top edge", { { 100, 570, 400, 322 }, false, false }, { 100, 570, 400, 322 },
            { { 100, 570, 400, 322 }, false, false } },
        { "zoomed", { own, true, false }, visible, { own, true, false } },
        { "full screen", { own, false, true }, screen, { own, false, true } },
        { "zoomed, then full screen", { own, true, true }, screen, { own, true, true } },
        { "off every screen", { { 3000, 100, 400, 322 }, false, false }, { 0, 556, 400, 322 },
            { { 0, 556, 400, 322 }, false, false } },
    };
    for (auto now : { Now::Plain, Now::Zoomed, Now::FullScreen }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " from state " + std::to_string(static_cast<int>(now)));
            auto window = makeWindow({ 300, 200, 500, 400 }, WindowStyle::Titled | WindowStyle::Resizable);
            if (now == Now::Zoomed)
                window->setZoomed(true);
            if (now == Now::FullScreen)
                window->toggleFullScreen();
            window->setPlacement(c.asked);
            EXPECT_EQ(window->frame(), c.frame);
            EXPECT_EQ(window->isZoomed(), c.kept.zoomed);
            EXPECT_EQ(window->isFullScreen(), c.kept.fullScreen);
            EXPECT_EQ(window->placement(), c.kept);
            // Out of full screen it stands zoomed, if it was, and then at its own frame.
            if (window->isFullScreen()) {
                window->toggleFullScreen();
                EXPECT_EQ(window->frame(), c.kept.zoomed ? visible : c.kept.frame);
            }
            window->setZoomed(false);
            EXPECT_EQ(window->frame(), c.kept.frame);
            window->close();
        }
    }
}

// A resizable window set smaller than its minimum size grows to it from its
// top-left corner; full screen on a smaller screen and a window made
// borderless are not held to it.
TEST_F(WindowTest, AResizableWindowKeepsItsMinimumSize)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Resizable);
    const Rect first = window->frame();
    window->setMinSize({ 500, 200 });
    EXPECT_EQ(window->frame(), (Rect { 100, first.maxY() - first.height(), 500, first.height() }))
        << "a window already smaller did not grow";

    struct Case {
        Rect asked;
        Rect given;
    };
    for (auto c : { Case { { 50, 60, 300, 150 }, { 50, 10, 500, 200 } }, Case { { 50, 60, 700, 150 }, { 50, 10, 700, 200 } },
             Case { { 50, 60, 520, 240 }, { 50, 60, 520, 240 } } }) {
        window->setFrame(c.asked);
        EXPECT_EQ(window->frame(), c.given) << "asked " << c.asked.width() << " by " << c.asked.height();
    }

    ui().setScreens({ Rect { 0, 0, 400, 180 } });
    window->toggleFullScreen();
    EXPECT_EQ(window->frame(), (Rect { 0, 0, 400, 180 }));
    window->toggleFullScreen();
    ui().setScreens({ Rect { 0, 0, 1440, 900 } });

    window->setStyleMask(WindowStyle::Borderless);
    window->setFrame({ 0, 0, 300, 50 });
    EXPECT_EQ(window->frame(), (Rect { 0, 0, 300, 50 }));
}

TEST_F(WindowTest, KeyAndMainWindowsExistOnlyWhileTheApplicationIsActive)
{
    auto window = makeWindow();
    EXPECT_EQ(Application::shared().keyWindow(), window);
    EXPECT_EQ(Application::shared().mainWindow(), window);
    int resigned = 0;
    NotificationCenter::defaultCenter().addObserver(
        this, Window::DidResignMainNotification, [&](const Notification&) { ++resigned; });
    Application::shared().deactivate();
    EXPECT_EQ(Application::shared().mainWindow(), nullptr);
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    EXPECT_EQ(resigned, 1);
    Application::shared().activate();
    EXPECT_EQ(Application::shared().mainWindow(), window);
    // A borderless window cannot become key.
    auto overlay = create<Window>(Rect { 0, 0, 10, 10 }, WindowStyle::FullSizeContentView);
    overlay->makeKeyAndOrderFront();
    EXPECT_EQ(Application::shared().keyWindow(), window);
}

TEST_F(WindowTest, WindowAtAPointGoesByLevelThenOrderAndHonoursIgnoredClicks)
{
    auto low = makeWindow({ 0, 0, 400, 400 });
    low->setTitle("low");
    auto high = create<Window>(Rect { 0, 0, 400, 400 }, WindowStyle::Titled);
    high->setTitle("high");
    high->setLevel(WindowLevel::ScreenSaver);
    high->orderFront();
    low->orderFront();
    auto& app = Application::shared();
    EXPECT_EQ(app.windowNumberAtPoint({ 50, 50 }), high->windowNumber());
    EXPECT_EQ(app.windowNumberAtPoint({ 50, 50 }, high->windowNumber()), low->windowNumber());
    EXPECT_EQ(app.windowTitleForNumber(high->windowNumber()), "high");
    high->setIgnoresMouseEvents(true);
    EXPECT_EQ(app.windowNumberAtPoint({ 50, 50 }), low->windowNumber());
    EXPECT_EQ(app.windowNumberAtPoint({ 900, 800 }), 0);

    // A transparent window lets clicks through where it draws nothing.
    auto glass = create<Window>(Rect { 0, 0, 400, 400 }, WindowStyle::FullSizeContentView);
    glass->setOpaque(false);
    glass->setBackgroundColor(Color::clear());
    glass->setLevel(2000);
    glass->contentView()->layer().setBorderWidth(2);
    glass->contentView()->layer().setBorderColor(Color::rgb(0, 1, 0));
    glass->orderFront();
    EXPECT_EQ(app.windowNumberAtPoint({ 50, 50 }), low->windowNumber());
    EXPECT_EQ(app.windowNumberAtPoint({ 1, 50 }), glass->windowNumber());
}

TEST_F(WindowTest, WindowListKeepsHiddenWindowsInCreationOrderUntilClosed)
{
    auto first = makeWindow();
    auto second = create<Window>(Rect { 0, 0, 10, 10 }, WindowStyle::Titled);
    auto windows = Application::shared().windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], first);
    EXPECT_EQ(windows[1], second);
    first->close();
    EXPECT_EQ(Application::shared().windows().size(), 1u);
    EXPECT_NE(first->windowNumber(), second->windowNumber());
}

TEST_F(WindowTest, EveryCloseRequestTakesTheCloseButtonsRoad)
{
    auto window = makeWindow();
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->allowClose = false;
    window->setDelegate(delegate);
    auto close = window->standardWindowButton(WindowButton::Close);
    ASSERT_TRUE(close);
    // The button's own action and a close request (the window manager's)
    // both ask the delegate, which keeps the window.
    ui().click(*close);
    window->performClose();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "shouldClose", "shouldClose" }));

    // A controller points the button at its own leave handler, which asks
    // for confirmation in a sheet; every close request now reaches it.
    std::weak_ptr<Window> weakWindow = window;
    int asked = 0;
    close->setAction([&asked, weakWindow](Object&) {
        auto host = weakWindow.lock();
        ++asked;
        auto confirm = create<Window>(Rect { 0, 0, 200, 80 }, WindowStyle::Titled);
        host->beginSheet(confirm, [weakWindow](long response) {
            if (auto closing = weakWindow.lock(); closing && response == ModalResponse::OK)
                closing->close();
        });
    });
    window->performClose();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(window->attachedSheet());
    ui().answerSheet(*window, ModalResponse::Cancel);
    EXPECT_TRUE(window->isVisible());

    ui().click(*close);
    EXPECT_EQ(asked, 2);
    ui().answerSheet(*window, ModalResponse::OK);
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(delegate->calls.size(), 2u);
}

TEST_F(WindowTest, DraggingTheTitleBarMovesTheWindowAndTheContentDoesNot)
{
    auto window = makeWindow({ 100, 100, 400, 300 });
    Rect before = window->frame();
    // The title bar's strip, away from its buttons, then the content.
    ui().drag({ 300, before.maxY() - 8 }, { 340, before.maxY() - 28 });
    EXPECT_EQ(window->frame().origin, (Point { before.x() + 40, before.y() - 20 }));
    Rect moved = window->frame();
    ui().drag({ 300, moved.y() + 100 }, { 350, moved.y() + 150 });
    EXPECT_EQ(window->frame(), moved);
}

TEST_F(WindowTest, ASecondSheetWaitsForTheFirst)
{
    auto window = makeWindow();
    auto first = create<Window>(Rect { 0, 0, 200, 100 }, WindowStyle::Titled);
    auto second = create<Window>(Rect { 0, 0, 200, 100 }, WindowStyle::Titled);
    std::vector<long> answers;
    window->beginSheet(first, [&](long r) { answers.push_back(r); });
    window->beginSheet(second, [&](long r) { answers.push_back(r * 10); });
    EXPECT_EQ(window->attachedSheet(), first);
    EXPECT_EQ(window->queuedSheetCount(), 1u);
    window->endSheet(*first, ModalResponse::FirstButton);
    EXPECT_EQ(window->attachedSheet(), second);
    EXPECT_TRUE(second->isVisible());
    // Closing the window cuts the shown sheet short; nothing is lost silently.
    window->close();
    EXPECT_EQ(answers, (std::vector<long> { 1000, ModalResponse::Abort * 10 }));
}

TEST_F(WindowTest, TitledWindowsStayBelowTheMenuBarAndScreensAreConfigurable)
{
    ui().setScreens({ { 0, 0, 1440, 900 }, { 1440, 0, 1920, 1080 } }, 2);
    auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]->visibleFrame(), (Rect { 0, 0, 1440, 878 }));
    EXPECT_EQ(screens[1]->visibleFrame(), screens[1]->frame());
    EXPECT_EQ(screens[1]->displayNumber(), 2u);
    EXPECT_EQ(screens[1]->backingScaleFactor(), 2);

    auto column = create<Window>(Rect { 1230, 900, 210, 500 }, WindowStyle::Titled | WindowStyle::FullSizeContentView);
    column->orderFront();
    EXPECT_EQ(column->frame(), (Rect { 1230, 378, 210, 500 }));
    auto strip = create<Window>(Rect { 0, 900, 656, 56 }, WindowStyle::FullSizeContentView);
    strip->orderFront();
    EXPECT_EQ(strip->frame().y(), 900);

    ui().setScreens({});
    EXPECT_TRUE(Screen::screens().empty());
    EXPECT_EQ(Screen::mainScreen(), nullptr);
}

// Hidden and shown again (the login window while a lesson runs), a window
// stands exactly where the desktop last put it, the user's move through a
// window manager or a placement put back: also above the strip kept for the
// menu bar, where no X desktop has one. A new window's first showing, and a
// frame the program sets itself, still stay below the strip.
TEST_F(WindowTest, AWindowShownAgainStandsWhereTheDesktopPutIt)
{
    const double belowTheStrip = 878 - 322;
    struct Case {
        const char* what;
        std::function<void(Window&)> place;
        Rect shown;
    };
    const Case cases[] = {
        { "never moved", [](Window&) { }, { 100, 100, 400, 322 } },
        { "moved by the desktop in the middle", [](Window& window) { window.desktopDidPlace({ 150, 300, 400, 322 }); },
            { 150, 300, 400, 322 } },
        { "moved by the desktop to the top edge",
            [](Window& window) { window.desktopDidPlace({ 100, 900 - 322, 400, 322 }); }, { 100, 900 - 322, 400, 322 } },
        { "moved by the desktop to the left edge", [](Window& window) { window.desktopDidPlace({ 0, 300, 400, 322 }); },
            { 0, 300, 400, 322 } },
        { "put back by a placement at the top edge",
            [](Window& window) { window.setPlacement({ { 60, 900 - 322, 400, 322 }, false, false }); },
            { 60, 900 - 322, 400, 322 } },
        { "placed by the program at the top edge, after the desktop",
            [](Window& window) {
                window.desktopDidPlace({ 100, 900 - 322, 400, 322 });
                window.setFrame({ 200, 900 - 322, 400, 322 });
            },
            { 200, belowTheStrip, 400, 322 } },
    };
    for (const auto& [what, place, shown] : cases) {
        SCOPED_TRACE(what);
        auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Closable);
        place(*window);
        EXPECT_EQ(window->frame(), shown);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            window->orderOut();
            window->makeKeyAndOrderFront();
            EXPECT_EQ(window->frame(), shown);
        }
        // Placed while hidden, it is shown where it was put.
        window->orderOut();
        place(*window);
        window->makeKeyAndOrderFront();
        EXPECT_EQ(window->frame(), shown);
    }

    // A new window asked for above the strip is first shown below it.
    auto fresh = create<Window>(Rect { 100, 900 - 300, 400, 300 }, WindowStyle::Titled | WindowStyle::Closable);
    fresh->makeKeyAndOrderFront();
    EXPECT_EQ(fresh->frame(), (Rect { 100, belowTheStrip, 400, 322 }));
}

TEST_F(WindowTest, TheMinimiseButtonKeepsTheWindowToBeBroughtBackWithItsChildren)
{
    auto window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled | WindowStyle::Miniaturizable);
    auto child = create<Window>(Rect { 150, 150, 100, 100 }, WindowStyle::Borderless);
    window->addChildWindow(child);
    Rect frame = window->frame();
    window->standardWindowButton(WindowButton::Miniaturize)->performClick();
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(window->isKeyWindow());
    EXPECT_FALSE(window->isClosed());

    window->deminiaturize();
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(child->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->frame(), frame);

    // Ordering in brings a minimised window back too; ordering out lets go of it.
    window->miniaturize();
    window->orderFront();
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_TRUE(window->isVisible());
    window->miniaturize();
    window->orderOut();
    EXPECT_FALSE(window->isMiniaturized());
    window->deminiaturize();
    EXPECT_FALSE(window->isVisible());

    // A window without the button, or a sheet, is not minimised.
    auto bare = makeWindow({ 0, 0, 100, 100 }, WindowStyle::Titled | WindowStyle::Closable);
    bare->miniaturize();
    EXPECT_FALSE(bare->isMiniaturized());
    EXPECT_TRUE(bare->isVisible());
}

} // namespace
