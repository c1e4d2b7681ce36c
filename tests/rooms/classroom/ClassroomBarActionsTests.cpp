// The classroom's control-bar actions in a whole lesson: camera, device
// menus, volume slider, layout switch, all remote video and a tile's double
// click; and the whiteboard's tools over a share.
#include "tests/rooms/classroom/ClassroomFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"
#include "tests/support/lesson/ViewLookup.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/tools/BrushColorWindow.h"
#include "whiteboard/tools/BrushSizeWindow.h"
#include "whiteboard/tools/WhiteBoardBar.h"
#include "whiteboard/tools/WhiteBoardWindow.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::PressResult;

namespace {

// Runs whole lessons through the classroom fixture and drives the control bar by its buttons'
// identifiers, with the simulated media service standing in for the real-time calls.
class ClassroomBarActionsTest : public ClassroomFixture {
protected:
    void SetUp() override
    {
        ClassroomFixture::SetUp();
        // A single 1440 by 900 screen, so windows and pop-ups opened during the lesson are placed
        // against a known screen.
        ui->setScreens({ { 0, 0, 1440, 900 } });
    }
    std::shared_ptr<YBControlBar> bar() const { return area()->controlBar(); }
    // Presses the bar's button with this identifier through the UI driver; the tests assert that
    // the press happened before they check its effects.
    PressResult press(const std::string& identifier) { return testsupport::pressButton(*ui, bar(), identifier); }
    static SimulatedMediaService& media() { return *SimulatedMediaService::shared(); }
};

TEST_F(ClassroomBarActionsTest, ARefusedCameraChangeLeavesTheButtonUsable)
{
    join("732010");
    auto camera = bar()->localVideoSwitch();
    // The simulated service now answers -1 to turning the local camera on or off: the press still
    // goes through, yet the camera stays on and the button is left clickable instead of locked.
    media().setResultCode(SimulatedMediaService::Operation::EnableLocalVideo, -1);
    ASSERT_EQ(press("localVideoSwitch"), PressResult::Pressed);
    settle();
    EXPECT_TRUE(camera->customStatus());
    EXPECT_FALSE(camera->ignoresClick());
    EXPECT_FALSE(state()->localVideoClose());

    // With 0 the change succeeds: one press turns the camera off and marks the joined user's tile
    // muted, and the next press turns it back on.
    media().setResultCode(SimulatedMediaService::Operation::EnableLocalVideo, 0);
    ASSERT_EQ(press("localVideoSwitch"), PressResult::Pressed);
    settle();
    EXPECT_FALSE(camera->customStatus());
    EXPECT_TRUE(state()->localVideoClose());
    EXPECT_TRUE(tile("2010")->isMuteVideo());
    ASSERT_EQ(press("localVideoSwitch"), PressResult::Pressed);
    settle();
    EXPECT_TRUE(camera->customStatus());
    EXPECT_FALSE(state()->localVideoClose());
}

TEST_F(ClassroomBarActionsTest, AllRemoteVideoOffCoversLatecomersAndTheColumnsModesSetWhatTheyShow)
{
    join("732001");
    auto student = participant("2010");
    student.join();
    // Before the switch the remote student's tile already receives a picture, so a missing picture
    // later comes from the mute.
    ASSERT_TRUE(media().pictureForView(tile("2010")->streamView().get()));

    ASSERT_EQ(press("shutRemoteVideoBtn"), PressResult::Pressed);
    settle();
    EXPECT_TRUE(state()->isMuteAllRemoteVideo());
    EXPECT_TRUE(tile("2010")->isMuteVideo());
    EXPECT_FALSE(tile("2001")->isMuteVideo()) << "the own tile is untouched";

    // Joins after the switch: the mute must reach new tiles too, leaving them without a picture.
    auto late = participant("2011");
    late.join();
    EXPECT_TRUE(tile("2011")->isMuteVideo()) << "a latecomer's video is off too";
    EXPECT_FALSE(media().pictureForView(tile("2011")->streamView().get()));

    // The column's two mode buttons: each asks for its own mode, however often.
    auto& center = NotificationCenter::defaultCenter();
    struct Post {
        const char* name;
        bool off;
    };
    // Each name is posted twice in a row, so a repeated request must keep its mode instead of
    // toggling it; the state, the bar button and the latecomer's tile are checked after every
    // post.
    for (const auto& post : { Post { RoomNotificationNames::RemoteVideoMute, true },
             Post { RoomNotificationNames::RemoteVideoMute, true }, Post { RoomNotificationNames::RemoteVideoNoMute, false },
             Post { RoomNotificationNames::RemoteVideoNoMute, false } }) {
        center.post(post.name);
        settle();
        EXPECT_EQ(state()->isMuteAllRemoteVideo(), post.off) << post.name;
        EXPECT_EQ(bar()->shutRemoteVideoBtn()->customStatus(), post.off) << post.name;
        EXPECT_EQ(tile("2011")->isMuteVideo(), post.off) << post.name;
    }
}

TEST_F(ClassroomBarActionsTest, CameraMenuListsCamerasAndMirrorAboveTheArrowAndSwitchesTheCamera)
{
    join("732010");
    media().setDevices(RtcDeviceType::VideoCapture,
        { { RtcDeviceType::VideoCapture, "cam-1", "Built-in camera" }, { RtcDeviceType::VideoCapture, "cam-2", "Desk camera" } });
    auto& shown = ui->system().shownMenus();
    // The count of menus shown so far, so the wait below ends only when a new menu appears.
    const auto before = shown.size();
    auto menus = controller()->deviceMenus();
    // Queued before the press so the driver picks this entry as soon as the menu opens.
    ui->chooseInNextMenu("Desk camera");
    ASSERT_EQ(press("localVideoSelector"), PressResult::Pressed);
    ASSERT_TRUE(waitUntil([&] { return shown.size() > before; }, 5));
    settle();
    // The menu's entries: the capture heading, one entry per camera, a separator, then the three
    // mirror entries.
    EXPECT_EQ(shown.back().titles, (std::vector<std::string> { menus->captureTitle(), "Built-in camera", "Desk camera", "-",
                                       menus->mirrorTitle(), menus->enableMirrorTitle(), menus->disableMirrorTitle() }));
    EXPECT_EQ(media().currentDevice(RtcDeviceType::VideoCapture)->deviceId, "cam-2");
    // Seven entries: 140 points above the top of the bar's strip, at the arrow's x.
    auto arrow = bar()->localVideoSelector();
    const auto expected = RoomDeviceMenus::getMenuAtLocationPoint(*arrow, *bar()->bottomView(), 7);
    // Seven entries give 140 points, 20 each, above the top of the bar's bottom view, at the
    // arrow's own x.
    EXPECT_EQ(expected, (Point { arrow->frame().x(), bar()->bottomView()->frame().y() - 140 }));
    // Opening the menu sets this flag, so the exit that the menu's appearance causes is let pass
    // and the bar stays up.
    EXPECT_TRUE(area()->ignoreExitedEvent()) << "the menu's appearance does not hide the bar";
}

TEST_F(ClassroomBarActionsTest, VolumeSliderOpensAboveTheBarAndASecondPressHidesIt)
{
    join("732010");
    ASSERT_EQ(press("localVolumeBtn"), PressResult::Pressed);
    settle();
    auto slider = controller()->volumeSlider();
    ASSERT_TRUE(slider);
    const auto button = bar()->localVolumeBtn()->frame();
    // The 40 by 190 slider is centred on the button and placed 5 points past the bar's height; a
    // button 60 wide at x 300 puts it at x 310.
    EXPECT_EQ(slider->frame(),
        (Rect { button.x() + (button.width() - 40) / 2, bar()->frame().height() + 5, 40, 190 }));
    EXPECT_EQ(slider->superview(), controller()->view());
    EXPECT_FALSE(slider->isHidden());
    // While the slider is open the area keeps its bar on a mouse exit; calling the volume handler
    // again hides the slider and clears that state.
    EXPECT_TRUE(area()->hasPopView());
    controller()->localVolumeEvent(*bar()->localVolumeBtn());
    EXPECT_TRUE(slider->isHidden());
    EXPECT_FALSE(area()->hasPopView());
}

TEST_F(ClassroomBarActionsTest, LayoutSwitchAndDoubleClickChooseWhoIsBig)
{
    join("732010");
    auto teacher = participant("2001");
    auto other = participant("2011");
    teacher.join();
    other.join();
    ASSERT_EQ(state()->lecturerID(), "2001");

    // A double click on another tile makes that user the lecturer and shows the tile big.
    ui->doubleClick(*tile("2011"));
    settle();
    EXPECT_EQ(state()->lecturerID(), "2011");
    EXPECT_TRUE(tile("2011")->isLecturer());

    ASSERT_EQ(press("localLayoutBtn"), PressResult::Pressed);
    settle();
    EXPECT_EQ(state()->ybType(), 2);
    // In the show-all grid (ybType 2) a double click changes nothing, and switching back to 1
    // brings the earlier lecturer back big.
    ui->doubleClick(*tile("2001"));
    settle();
    EXPECT_EQ(state()->lecturerID(), "2011") << "no big tile in the show-all grid";
    ASSERT_EQ(press("localLayoutBtn"), PressResult::Pressed);
    settle();
    EXPECT_EQ(state()->ybType(), 1);
    EXPECT_TRUE(tile("2011")->isLecturer());
}

TEST_F(ClassroomBarActionsTest, WhiteboardToolsSetTheCursorThePointerAndThePopUps)
{
    join("732001");
    ASSERT_EQ(press("shareScreenBtn"), PressResult::Pressed);
    settle();
    // Answers the sheet the share opens with its first button, then lets 0.25 seconds pass before
    // the whiteboard is opened over the share.
    ASSERT_TRUE(ui->answerSheet(*window(), ModalResponse::FirstButton));
    advance(0.25);
    settle();
    ASSERT_EQ(press("baibanBtn"), PressResult::Pressed);
    settle();
    auto room = controller();
    auto overlay = room->existingShareScreenWindow();
    ASSERT_TRUE(overlay && room->baiBanCanvas());
    auto tools = room->whiteboard().existingWbWindow();
    ASSERT_TRUE(tools);
    // Pins the tool window at 190, 60 with height 46, so the pop-up positions below follow from
    // known numbers.
    tools->setFrame({ 190, 60, tools->frame().width(), 46 });

    ZRBaseButton pressed;
    // One step: the handler to call, then the expected cursor, whether the overlay takes mouse
    // events, and which pop-up should show afterwards.
    struct Row {
        const char* tool;
        void (CRViewController::*choose)(ZRBaseButton&);
        std::int64_t cursor;
        bool takesPointer;
        bool sizeShown;
        bool colourShown;
    };
    // Three pencil clicks toggle its size pop-up: open, closed, open. The colour choice closes it
    // and opens its own, and only the arrow lets the pointer through.
    const Row rows[] {
        { "pencil", &CRViewController::brushClick, ZRShareScreenWindow::CursorPencil, true, true, false },
        { "pencil again", &CRViewController::brushClick, ZRShareScreenWindow::CursorPencil, true, false, false },
        { "pencil", &CRViewController::brushClick, ZRShareScreenWindow::CursorPencil, true, true, false },
        { "colour", &CRViewController::formatClick, ZRShareScreenWindow::CursorPencil, true, false, true },
        { "laser pen", &CRViewController::laserPenClick, ZRShareScreenWindow::CursorLaser, true, false, false },
        { "eraser", &CRViewController::eraseClick, ZRShareScreenWindow::CursorEraser, true, false, false },
        { "arrow", &CRViewController::mouseClick, ZRShareScreenWindow::CursorArrow, false, false, false },
    };
    // The bar shows the tool the canvas uses, whichever road chose it.
    auto toolBar = tools->wbBar();
    EXPECT_TRUE(toolBar->brushBtn()->customStatus()) << "the pencil the whiteboard opens with";
    // Calls each row's handler through its member pointer on the controller, then checks that only
    // the chosen tool's button and canvas flag are on; "pencil again" counts as the pencil through
    // starts_with.
    for (const auto& row : rows) {
        ((*room).*row.choose)(pressed);
        auto canvas = room->baiBanCanvas();
        const std::string in = row.tool;
        EXPECT_EQ(toolBar->eraseBtn()->customStatus(), in == "eraser") << row.tool;
        EXPECT_EQ(canvas->eraseStatus(), in == "eraser") << row.tool;
        EXPECT_EQ(toolBar->laserPenBtn()->customStatus(), in == "laser pen") << row.tool;
        EXPECT_EQ(canvas->cursorStatus(), in == "laser pen") << row.tool;
        EXPECT_EQ(toolBar->mouseBtn()->customStatus(), in == "arrow") << row.tool;
        EXPECT_EQ(toolBar->brushBtn()->customStatus(), in.starts_with("pencil")) << row.tool;
        EXPECT_EQ(overlay->cursorType(), row.cursor) << row.tool;
        EXPECT_EQ(!overlay->ignoresMouseEvents(), row.takesPointer) << row.tool;
        EXPECT_EQ(room->whiteboard().sizePopUpShown(), row.sizeShown) << row.tool;
        EXPECT_EQ(room->whiteboard().colourPopUpShown(), row.colourShown) << row.tool;
    }

    // The pop-ups open 10 points above the tool bar, centred on their buttons.
    room->brushClick(pressed);
    ASSERT_TRUE(room->whiteboard().brushSizeWindow());
    // 116 is the tool window's y of 60, plus its height of 46, plus the 10-point gap.
    EXPECT_EQ(room->whiteboard().brushSizeWindow()->frame().origin, (Point { 212, 116 }));
    room->formatClick(pressed);
    ASSERT_TRUE(room->whiteboard().brushColorWindow());
    EXPECT_EQ(room->whiteboard().brushColorWindow()->frame().origin, (Point { 258, 116 }));

    // A colour picked in the pop-up makes the cursor the pencil; a stroke closes the pop-up.
    room->mouseClick(pressed);
    room->formatClick(pressed);
    room->updateBrushColor(3);
    EXPECT_EQ(overlay->cursorType(), ZRShareScreenWindow::CursorPencil);
    NotificationCenter::defaultCenter().post(RoomNotificationNames::Whiteboard);
    EXPECT_FALSE(room->whiteboard().colourPopUpShown());

    // Closing the whiteboard lets clicks through again with the arrow.
    ASSERT_EQ(press("baibanBtn"), PressResult::Pressed);
    settle();
    EXPECT_FALSE(room->baiBanCanvas());
    EXPECT_TRUE(overlay->ignoresMouseEvents());
    EXPECT_EQ(overlay->cursorType(), ZRShareScreenWindow::CursorArrow);
    EXPECT_FALSE(bar()->baibanBtn()->customStatus());
    EXPECT_FALSE(tools->isVisible());
}

} // namespace
