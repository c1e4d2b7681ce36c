/*
 * Registers factories under layout names in LayoutRegistry::shared() and checks what
 * WindowController::fromLayout and ViewController::fromLayout build from them.
 * RecordingViewController logs each lifecycle callback in order, and RoomWindowController loads
 * its content controller once and reuses it, so a second session can be checked against the same
 * objects. Unknown names are expected to give null and a log line.
 */
#include "UIFixture.h"

#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"

#include <vector>

using namespace platform;

namespace {

class ControllerTest : public UIFixture { };

class RecordingViewController : public ViewController {
public:
    std::vector<std::string> calls;
    void viewDidLoad() override { calls.push_back("didLoad"); }
    void viewWillAppear() override { calls.push_back("willAppear"); }
    void viewDidAppear() override { calls.push_back("didAppear"); }
    void viewDidDisappear() override { calls.push_back("didDisappear"); }
    void viewDidLayout() override { ++layouts; }
    int layouts { 0 };
};

class RoomWindowController : public WindowController {
public:
    int loads { 0 };
    std::shared_ptr<RecordingViewController> room;
    void windowDidLoad() override
    {
        ++loads;
        // Only the first load builds the room. Later loads keep it, which is what the test checks
        // survives a second session.
        if (!room) {
            // dynamic_pointer_cast yields null if the factory registered under this name builds
            // some other type.
            room = std::dynamic_pointer_cast<RecordingViewController>(ViewController::fromLayout("CRViewController"));
            window()->setContentViewController(room);
        }
    }
};

TEST_F(ControllerTest, ControllersComeFromNamedLayoutsAndAreReusedForTheNextSession)
{
    LayoutRegistry::shared().registerViewController(
        "CRViewController", [] { return create<RecordingViewController>(); });
    LayoutRegistry::shared().registerWindowController(
        "CRWindowController", [] { return create<RoomWindowController>(); });

    auto controller = std::dynamic_pointer_cast<RoomWindowController>(WindowController::fromLayout("CRWindowController"));
    ASSERT_TRUE(controller);
    auto window = controller->window();
    ASSERT_TRUE(window);
    // Building from the layout runs windowDidLoad exactly once.
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(window->windowController(), controller);
    auto room = controller->room;
    ASSERT_TRUE(room);
    // Loading alone calls only viewDidLoad; the appear callbacks wait for showWindow.
    EXPECT_EQ(room->calls, (std::vector<std::string> { "didLoad" }));
    // The layout resource gives the view's size.
    EXPECT_GT(room->view()->frame().width(), 0);

    controller->showWindow();
    ui().settle();
    EXPECT_GE(room->layouts, 1);
    window->orderOut();
    // The next lesson runs the load step again on the same objects.
    controller->windowDidLoad();
    controller->showWindow();
    EXPECT_EQ(controller->loads, 2);
    EXPECT_EQ(controller->room, room);
    // didDisappear comes from orderOut. The second session adds only willAppear and didAppear,
    // with no second didLoad.
    EXPECT_EQ(room->calls, (std::vector<std::string> { "didLoad", "willAppear", "didAppear", "didDisappear",
                               "willAppear", "didAppear" }));
}

TEST_F(ControllerTest, UnknownLayoutNamesGiveNothingAndALogLine)
{
    EXPECT_EQ(ViewController::fromLayout("NoSuchController"), nullptr);
    EXPECT_EQ(WindowController::fromLayout("NoSuchWindow"), nullptr);
    // Only the view controller's name is looked for in the log.
    EXPECT_TRUE(log().contains("NoSuchController"));
}

} // namespace
