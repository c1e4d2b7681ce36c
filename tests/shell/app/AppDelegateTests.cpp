/*
 * Tests the application delegate's handling of global mouse events and of requests to open links.
 * A global mouse monitor resets the one-to-one video bar's timer while the pointer moves or clicks
 * over a window that bears the program's localized title; a counting video area records those
 * resets. Open requests bring the delegate's login window forward and hand lesson links to its
 * controller, or to the main window's controller when the login window has none; a recording
 * controller keeps each list it receives. The fixture installs the delegate as the application's
 * delegate and runs its launch step before each test.
 */
#include "shell/app/AppDelegate.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/app/LessonLinkHandler.h"
#include "shell/app/OneToOneVideoArea.h"
#include "tests/platform/ui/UIFixture.h"

#include <string>
#include <vector>

using platform::Application;
using platform::EventType;
using platform::Rect;

namespace {

// Counts timer resets so tests can tell which mouse events kept the bar up.
struct CountingVideoArea : OneToOneVideoArea {
    int resets { 0 };
    void resetTimerCount() override { ++resets; }
};

// Acts as both a view controller and a link handler, and keeps every URL list it is handed.
struct RecordingLoginController : platform::ViewController, LessonLinkHandler {
    std::vector<std::vector<std::string>> handed;
    void handleUrls(const std::vector<std::string>& urls) override { handed.push_back(urls); }
};

class AppDelegateTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        delegate = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(delegate);
        // The launch step runs here so that every test starts from a launched delegate.
        delegate->applicationDidFinishLaunching();
    }

    // A window with the program's title whose content starts 50 points above the screen's bottom.
    std::shared_ptr<platform::Window> programWindow(const std::string& title)
    {
        auto window = makeWindow(Rect { 100, 50, 300, 200 });
        window->setTitle(title);
        return window;
    }

    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, PointerOverAProgramWindowKeepsTheOneToOneBarUp)
{
    // The title must equal the program's localized window title for the monitor to treat the
    // window as its own.
    programWindow(platform::localized("WINDOW_TITLE_QUORIVALE"));
    auto area = std::make_shared<CountingVideoArea>();

    // No one-to-one room: nothing to do.
    ui().globalMouse(EventType::MouseMoved, { 200, 100 });

    delegate->setZrVideoView(area);
    // The window lies near the bottom of the screen: looked up at the
    // top-left-origin point, the window list would find nothing there.
    ui().globalMouse(EventType::MouseMoved, { 200, 100 });
    ui().globalMouse(EventType::LeftMouseDown, { 200, 100 });
    ui().globalMouse(EventType::RightMouseDown, { 200, 100 });
    // A move, a left press and a right press each reset the timer once.
    EXPECT_EQ(area->resets, 3);

    // Not in the monitor's mask; over the desktop.
    ui().globalMouse(EventType::LeftMouseUp, { 200, 100 });
    ui().globalMouse(EventType::MouseMoved, { 1000, 800 });
    EXPECT_EQ(area->resets, 3);
}

TEST_F(AppDelegateTest, PointerOverAWindowOfAnotherNameChangesNothing)
{
    // Same geometry, but a title other than the program's, so no reset happens.
    programWindow("Some other window");
    auto area = std::make_shared<CountingVideoArea>();
    delegate->setZrVideoView(area);
    ui().globalMouse(EventType::MouseMoved, { 200, 100 });
    EXPECT_EQ(area->resets, 0);
}

TEST_F(AppDelegateTest, TopLeftDisplayPointsBecomeBottomLeftScreenPoints)
{
    ui().setScreens({ Rect { 0, 0, 1440, 900 }, Rect { 1440, 0, 1920, 1080 } });
    // The y axis flips against the first screen's height, 900: 800 becomes 100, and 0 becomes 900
    // even for a point over the second, taller screen.
    EXPECT_EQ(AppDelegate::screenPointFromGlobalDisplay({ 200, 800 }), (platform::Point { 200, 100 }));
    EXPECT_EQ(AppDelegate::screenPointFromGlobalDisplay({ 1500, 0 }), (platform::Point { 1500, 900 }));
}

class OpenLinksTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        // The login window is created but not shown; the open tests check that a request brings it
        // forward.
        login = platform::create<platform::Window>(Rect { 300, 200, 800, 520 });
        controller = platform::create<RecordingLoginController>();
        login->setContentViewController(controller);
        delegate->setWindow(login);
    }

    std::shared_ptr<platform::Window> login;
    std::shared_ptr<RecordingLoginController> controller;
};

TEST_F(OpenLinksTest, AnyOpenRequestBringsTheHiddenLoginWindowForward)
{
    // Even an empty list shows the login window and makes it key, but nothing is handed over.
    Application::shared().openURLs({});
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->isKeyWindow());
    EXPECT_TRUE(controller->handed.empty());

    login->orderOut();
    // A link that is not a lesson link still brings the window forward without being handed over.
    Application::shared().openURLs({ "https://example.test/" });
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(controller->handed.empty());
}

TEST_F(OpenLinksTest, OnlyTheFirstLinkIsTestedButTheWholeListIsHandedOver)
{
    login->makeKeyAndOrderFront();
    // Only the first link decides: here it is not a lesson link, so the lesson link after it is
    // ignored too.
    Application::shared().openURLs({ "pelmora://class?code=1", "sonvary://lesson?code=2" });
    EXPECT_TRUE(controller->handed.empty());

    std::vector<std::string> both { "sonvary://lesson?code=731010", "https://example.test/" };
    // This time the first link is a lesson link, so the whole list, web link included, goes over
    // in one call.
    Application::shared().openURLs(both);
    ASSERT_EQ(controller->handed.size(), 1u);
    EXPECT_EQ(controller->handed.front(), both);
    EXPECT_TRUE(log().contains("APP-URL:"));
    // The log marks the request but never contains the lesson code.
    EXPECT_FALSE(log().contains("731010"));
}

TEST_F(OpenLinksTest, WithoutALoginControllerTheMainWindowsControllerTakesTheLinks)
{
    // With no login controller, the controller of the key main window receives the links instead.
    login->setContentViewController(nullptr);
    auto other = makeWindow();
    auto otherController = platform::create<RecordingLoginController>();
    other->setContentViewController(otherController);
    other->makeKeyAndOrderFront();
    Application::shared().openURLs({ "brisolet://lesson?code=9" });
    EXPECT_EQ(otherController->handed.size(), 1u);
}

} // namespace
