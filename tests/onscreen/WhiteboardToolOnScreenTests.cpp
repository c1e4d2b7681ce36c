// The sharer's whiteboard on a desktop with a window manager: the tool he
// picks on the bar, by the pointer and at once after the whiteboard opens,
// is the tool his next press over the shared screen uses. The simulated
// services carry the lesson; the servers add nothing to this.
#include "tests/onscreen/ClassroomOnScreenFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "shell/widgets/ZRBaseButton.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/tools/WhiteBoardBar.h"
#include "whiteboard/tools/WhiteBoardWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::RoomKind;

namespace {

class WhiteboardToolOnScreenTest : public ClassroomOnScreenFixture {
protected:
    std::shared_ptr<WhiteBoardWindow> toolWindow() const { return controller()->whiteboard().existingWbWindow(); }

    // The teacher shares his screen through the strip's button and the question.
    void startSharing()
    {
        auto host = room->window();
        clickView(*bar()->shareScreenBtn());
        ASSERT_TRUE(run([&] { return host->attachedSheet() != nullptr; })) << "no question before the share";
        auto confirm = sheetButton(*host, platform::ModalResponse::FirstButton);
        ASSERT_TRUE(confirm);
        clickView(*confirm);
        ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 60))
            << "the share never started";
    }
    // The whiteboard button on the strip, by the pointer; true once the tool
    // bar is on the screen.
    bool openWhiteboard()
    {
        clickView(*bar()->baibanBtn());
        return run([&] { return toolWindow() && xid(*toolWindow()) && isViewable(xid(*toolWindow())); });
    }
    // A press and a short drag over the shared area, from its bottom left.
    void pressAndDrag(platform::Point from)
    {
        auto area = overlay()->frame();
        platform::Point start { area.x() + from.x, area.y() + from.y };
        movePointer(start);
        settle();
        pressButton(1, true);
        settle();
        for (int step = 1; step <= 4; ++step) {
            movePointer({ start.x + 20 * step, start.y + 10 * step });
            settle();
        }
        pressButton(1, false);
        settle();
    }
};

TEST_F(WhiteboardToolOnScreenTest, AToolPickedAtOnceAfterTheWhiteboardOpensIsTheOneAPressUses)
{
    join(RoomKind::Classroom, "732001");
    startSharing();
    if (HasFatalFailure())
        return;

    struct Case {
        const char* tool;
        std::shared_ptr<ZRBaseButton> (*button)(WhiteBoardBar&);
    };
    const Case cases[] = {
        { "eraser", [](WhiteBoardBar& tools) { return tools.eraseBtn(); } },
        { "laser pen", [](WhiteBoardBar& tools) { return tools.laserPenBtn(); } },
        { "pointer", [](WhiteBoardBar& tools) { return tools.mouseBtn(); } },
    };
    // The whiteboard opens with the pen, which draws.
    ASSERT_TRUE(openWhiteboard());
    pressAndDrag({ 100, 100 });
    ASSERT_FALSE(controller()->baiBanCanvas()->data()->elements().empty()) << "the pen did not draw";
    clickView(*bar()->baibanBtn());
    ASSERT_TRUE(run([&] { return !controller()->whiteboard().isOpen(); }));
    for (const auto& each : cases) {
        SCOPED_TRACE(each.tool);
        ASSERT_TRUE(openWhiteboard()) << "the whiteboard never opened";
        // The tool at once, by the pointer, as soon as the bar shows.
        auto tools = toolWindow()->wbBar();
        auto button = each.button(*tools);
        // The bar stands over the overlay that takes the pointer, in the
        // program's order that the server's stacking and the press
        // routing both follow.
        auto order = platform::Application::shared().orderedWindows();
        EXPECT_LT(std::find(order.begin(), order.end(), toolWindow()) - order.begin(),
            std::find(order.begin(), order.end(), overlay()) - order.begin())
            << "the overlay stands over the tool bar";
        clickView(*button);
        ASSERT_TRUE(run([&] { return button->customStatus(); }))
            << "the bar never showed the tool: its press drew " << controller()->baiBanCanvas()->data()->elements().size()
            << " strokes";
        auto canvas = controller()->baiBanCanvas();
        ASSERT_TRUE(canvas);
        pressAndDrag({ 200, 300 });
        EXPECT_TRUE(canvas->data()->elements().empty())
            << "the bar shows the " << each.tool << " but the press drew";
        // Closed again for the next tool.
        clickView(*bar()->baibanBtn());
        ASSERT_TRUE(run([&] { return !controller()->whiteboard().isOpen(); }));
    }
}

} // namespace
