/*
 * Exercises the floating child video window of the one-to-one room: its tool bar and tile layout,
 * the three size buttons, dragging, tile swaps and click forwarding. The fixture places a 220 by
 * 165 child inside a room window. It records every local and remote video mute notification into
 * posted as "name userID", so each test can check what the window asked the room to do. An
 * optional hook stands in for the room's reaction to those notifications; without it only the
 * request is recorded and no camera state changes. Size presses go through press, which settles
 * the UI before frames are read.
 */
#include "rooms/one_to_one/ZRChildWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "rooms/one_to_one/ZRChildWindowDelegate.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRBaseView.h"
#include "tests/rooms/one_to_one/OneToOneFixture.h"

#include <string>
#include <vector>

using namespace platform;

namespace {

// The four notifications the window may post from its size buttons; SetUp observes each of them
// with the same recorder.
const std::vector<std::string> kVideoNotifications = { RoomNotificationNames::LocalVideoMute,
    RoomNotificationNames::LocalVideoNoMute, RoomNotificationNames::RemoteVideoMute,
    RoomNotificationNames::RemoteVideoNoMute };

// Delegate double that keeps only the last window and tile handed to it, so a test can tell
// whether a tile click reached the room.
struct RecordingChildWindowRoom : ZRChildWindowDelegate {
    std::shared_ptr<ZRChildWindow> clickedWindow;
    std::shared_ptr<ZRVideoCanvas> clickedCanvas;
    void clickZRChildWindow(const std::shared_ptr<ZRChildWindow>& window,
        const std::shared_ptr<ZRVideoCanvas>& canvas) override
    {
        clickedWindow = window;
        clickedCanvas = canvas;
    }
};

class ZRChildWindowTest : public OneToOneFixture {
protected:
    void SetUp() override
    {
        OneToOneFixture::SetUp();
        roomWindow = makeWindow({ 100, 100, 1000, 700 });
        child = create<ZRChildWindow>();
        // Origin 860, 600 and size 220 by 165; the drag test derives its expected corners from
        // these numbers.
        child->setFrame({ 860, 600, 220, 165 });
        roomWindow->addChildWindow(child);
        for (const auto& name : kVideoNotifications)
            NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& note) {
                // A notification without a userID entry is recorded with "-", which lets the test
                // for a window with no tile match an exact string.
                posted.push_back(note.name + " " + (note.info.count("userID") ? note.info.at("userID") : "-"));
                // Empty unless a test installs a reaction, in which case the room's response runs
                // inside the observer call.
                if (actLikeTheRoom)
                    actLikeTheRoom(note.name);
            });
    }

    std::shared_ptr<ZRVideoCanvas> makeTile(const std::string& userID)
    {
        auto tile = create<ZRVideoCanvas>();
        tile->setUserID(userID);
        return tile;
    }

    // What the room does with the camera notifications of the own window.
    void switchCameraLikeTheRoom(const std::shared_ptr<ZRVideoCanvas>& tile)
    {
        // The local mute name turns the camera off and any other name turns it on; both the
        // manager flag and the tile mute are set, so the window's next size press sees the camera
        // state the room left.
        actLikeTheRoom = [tile](const std::string& name) {
            bool off = name == "ZR_Local_Video_Mute_NameKey";
            ZRVideoOperationManager::shareManager()->setLocalVideoClose(off);
            tile->setMuteVideoStream(off);
        };
    }

    void press(const std::shared_ptr<ZRBaseButton>& button)
    {
        // settle follows the click so resizes are complete before a frame or image is compared.
        ui().click(*button);
        ui().settle();
    }

    std::shared_ptr<Window> roomWindow;
    std::shared_ptr<ZRChildWindow> child;
    std::vector<std::string> posted;
    std::function<void(const std::string&)> actLikeTheRoom;
};

TEST_F(ZRChildWindowTest, ToolBarAndTileAreaAreLaidOutFromTheTop)
{
    child->addCanvasVideo(makeTile(kOtherID));
    child->layoutIfNeeded();
    auto content = child->contentView();
    // Each row pairs a view with its frame in content-view coordinates: the 20 point tool bar
    // takes the top of the 165 point height (145 + 20), the tile area the 145 below it, and the
    // size buttons are 14 wide and 24 apart from x 10.
    struct Row {
        const char* name;
        std::shared_ptr<View> view;
        Rect frame;
    };
    // Window coordinates, origin at the bottom left of the 220 by 165 window.
    const Row rows[] = {
        { "tool bar", child->toolBar(), { 0, 145, 220, 20 } },
        { "tile area", child->videoCanvasView(), { 0, 0, 220, 145 } },
        { "tile", child->canvas(), { 0, 0, 220, 145 } },
        { "small", child->smallSelectedButton(), { 10, 145, 14, 20 } },
        { "medium", child->mediumSelectedButton(), { 34, 145, 14, 20 } },
        { "big", child->bigSelectedButton(), { 58, 145, 14, 20 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frameIn(*row.view, *content), row.frame);
    }
    EXPECT_FALSE(child->hasShadow());
    EXPECT_TRUE(child->isMovableByWindowBackground());
    EXPECT_EQ(child->windowLayoutMode(), ZRChildWindow::kMediumLayout);
    EXPECT_EQ(child->userID(), kOtherID);
    EXPECT_EQ(child->canvas()->layoutMode(), ZRVideoCanvas::kLayoutInChildWindow);
}

TEST_F(ZRChildWindowTest, OwnWindowShrinksToTheAudioStripAndGrowsBackAroundItsTopRightCorner)
{
    auto tile = makeTile(kOwnID);
    child->addCanvasVideo(tile);
    switchCameraLikeTheRoom(tile);
    // Shrinking and growing must keep the top right corner fixed, so every size change below is
    // checked against this point.
    const Point corner = topRight(*child);

    press(child->smallSelectedButton());
    EXPECT_EQ(posted, std::vector<std::string> { "ZR_Local_Video_Mute_NameKey 7" });
    EXPECT_EQ(child->frame().size, ZRChildWindow::kSmallSize);
    EXPECT_EQ(topRight(*child), corner);
    EXPECT_EQ(imageName(child->smallSelectedButton()->image()), "toolbar_small_btn_selected_icon");
    EXPECT_TRUE(child->smallSelectedButton()->ignoresClick());
    EXPECT_FALSE(child->mediumSelectedButton()->ignoresClick());

    // The selected size again: only the mode is set.
    press(child->smallSelectedButton());
    // Still one entry: pressing the already selected size posts nothing.
    EXPECT_EQ(posted.size(), 1u);

    press(child->bigSelectedButton());
    EXPECT_EQ(posted.back(), "ZR_Local_Video_No_Mute_NameKey 7");
    EXPECT_EQ(child->frame().size, ZRChildWindow::kBigSize);
    EXPECT_EQ(topRight(*child), corner);
    EXPECT_EQ(imageName(child->bigSelectedButton()->image()), "toolbar_big_btn_selected_icon");
    EXPECT_EQ(imageName(child->smallSelectedButton()->image()), "toolbar_small_btn_normal_icon");

    // Camera on: medium only resizes.
    press(child->mediumSelectedButton());
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_EQ(child->frame().size, ZRChildWindow::kMediumSize);
    EXPECT_EQ(topRight(*child), corner);
}

TEST_F(ZRChildWindowTest, DraggedByItsToolBarItKeepsTheNewCornerWhenItResizes)
{
    auto tile = makeTile(kOwnID);
    child->addCanvasVideo(tile);
    switchCameraLikeTheRoom(tile);
    child->layoutIfNeeded();

    // Grab the free part of the tool bar, right of the size buttons.
    Point grab = ui().screenPoint(*child->toolBar(), Point { 150, 10 });
    // Dragging the free part of the tool bar by -300, -120 moves the origin from 860, 600 to 560,
    // 480, leaving the top right corner at 780, 645 for the 220 by 165 frame.
    ui().drag(grab, { grab.x - 300, grab.y - 120 }, 6);
    EXPECT_EQ(child->frame().origin, (Point { 560, 480 }));
    const Point corner = topRight(*child);

    press(child->smallSelectedButton());
    // The new origin is the corner minus the size: small gives 780 - 220, 645 - 60, that is 560,
    // 585.
    EXPECT_EQ(child->frame(), (Rect { corner.x - 220, corner.y - 60, 220, 60 }));
    press(child->bigSelectedButton());
    // Big gives 780 - 640, 645 - 480, that is 140, 165.
    EXPECT_EQ(child->frame(), (Rect { corner.x - 640, corner.y - 480, 640, 480 }));
}

TEST_F(ZRChildWindowTest, RemoteWindowAsksForVideoOnlyWhenItIsSwitchedOff)
{
    child->addCanvasVideo(makeTile(kOtherID));
    child->maxWindowForVideo();
    auto state = ZRVideoOperationManager::shareManager();

    // Video on: the size buttons only resize.
    press(child->mediumSelectedButton());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(child->frame().size, ZRChildWindow::kMediumSize);

    press(child->smallSelectedButton());
    EXPECT_EQ(posted, std::vector<std::string> { "ZR_Remote_Video_Mute_NameKey 8" });
    // Nobody acted on it: the mode moved, the frame stayed.
    EXPECT_EQ(child->windowLayoutMode(), ZRChildWindow::kSmallLayout);
    EXPECT_EQ(child->frame().size, ZRChildWindow::kMediumSize);

    // With all remote video closed in the shared state, the big button asks for the remote video
    // again.
    state->setRemoteVideoCloseAll(true);
    press(child->bigSelectedButton());
    EXPECT_EQ(posted.back(), "ZR_Remote_Video_No_Mute_NameKey 8");

    state->setRemoteVideoCloseAll(false);
    // The tile's own local mute alone, with the shared flag cleared, also makes big ask for remote
    // video.
    child->canvas()->setLocalMuteRemoteVideoSream(true);
    posted.clear();
    press(child->bigSelectedButton());
    EXPECT_EQ(posted, std::vector<std::string> { "ZR_Remote_Video_No_Mute_NameKey 8" });
}

TEST_F(ZRChildWindowTest, SwappedInTileSetsTheSizeByItsVideo)
{
    auto off = makeTile(kOtherID);
    // A remote tile whose video is locally muted; swapping it in must pick the small layout and
    // hide its video tip image.
    off->setLocalMuteRemoteVideoSream(true);
    child->addCanvasVideo(makeTile("9"));
    child->switchCanvasVideo(off);
    EXPECT_EQ(child->windowLayoutMode(), ZRChildWindow::kSmallLayout);
    EXPECT_EQ(child->frame().size, ZRChildWindow::kSmallSize);
    EXPECT_TRUE(off->videoTipImageView()->isHidden());
    EXPECT_EQ(child->userID(), kOtherID);

    // Swapping in the own tile brings the window back to medium.
    child->switchCanvasVideo(makeTile(kOwnID));
    EXPECT_EQ(child->frame().size, ZRChildWindow::kMediumSize);
}

TEST_F(ZRChildWindowTest, TileClickReachesTheRoomWithTheWindowAndItsTile)
{
    auto room = std::make_shared<RecordingChildWindowRoom>();
    auto tile = makeTile(kOtherID);
    child->addCanvasVideo(tile);
    child->layoutIfNeeded();
    ui().click(*tile);
    // room is not yet the window's delegate, so the first click reaches nobody.
    EXPECT_FALSE(room->clickedWindow);

    child->setWdelegate(room);
    ui().click(*tile);
    EXPECT_EQ(room->clickedWindow, child);
    EXPECT_EQ(room->clickedCanvas, tile);
}

TEST_F(ZRChildWindowTest, WindowWithoutAUserPostsAnEmptyObject)
{
    // No tile was added, so the remote mute is posted without a userID.
    press(child->smallSelectedButton());
    EXPECT_EQ(posted, std::vector<std::string> { "ZR_Remote_Video_Mute_NameKey -" });
}

} // namespace
