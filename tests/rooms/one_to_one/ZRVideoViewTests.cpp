/*
 * Tests ZRVideoView, the one-to-one room's main view: a video area that covers it and a control
 * bar along its bottom edge. SetUp makes a 1000x700 window, builds the view with a RecordingRoom
 * as its delegate, pins it to the content view and settles the UI. The tests drive the bar's
 * five-second hide count: pointer movement restarts it, the bar's zone pauses it and the sharer is
 * exempt. They also cover dragging the window with fractional steps and desktop placement rules,
 * timers during a drag, how the big tile is placed and clicked, and a render of the room to PNG.
 */
#include "rooms/one_to_one/ZRVideoView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoPainter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRControlBarDelegate.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoViewDelegate.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/app/OneToOneVideoArea.h"
#include "tests/rooms/one_to_one/OneToOneFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace platform;

namespace {

// One object serves as both the view's delegate and the control bar's; it only counts clickBigView
// calls.
struct RecordingRoom : ZRVideoViewDelegate, ZRControlBarDelegate {
    int bigClicks { 0 };
    void clickBigView() override { ++bigClicks; }
};

class ZRVideoViewTest : public OneToOneFixture {
protected:
    void SetUp() override
    {
        OneToOneFixture::SetUp();
        window = makeWindow({ 100, 100, 1000, 700 });
        room = std::make_shared<RecordingRoom>();
        // The room is passed both to initWithFrame and to setDelegate; the first test expects it
        // to end up as the control bar's delegate as well.
        view = ZRVideoView::initWithFrame(window->contentView()->bounds(), room);
        view->setDelegate(room);
        window->contentView()->addSubview(view);
        view->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window->contentView()); });
        ui().settle();
    }

    bool barShown() { return !view->controlBar()->isHidden(); }

    // A point of the view, `fromBottom` points above the window's bottom edge.
    Point screenPointAbove(double fromBottom) { return window->convertPointToScreen({ 500, fromBottom }); }

    // Both steps are needed for the own user to count as sharer: the saved share user ID and class
    // status 2. The sharer test switches the status to 1 to end the exemption.
    void makeOwnUserTheSharer()
    {
        QVAccount::saveShareUserID(std::string(kOwnID));
        ZRVideoOperationManager::shareManager()->setClassStatusType(2);
    }

    std::shared_ptr<ZRVideoCanvas> makeTile(const std::string& userID)
    {
        auto tile = create<ZRVideoCanvas>();
        tile->setUserID(userID);
        return tile;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingRoom> room;
    std::shared_ptr<ZRVideoView> view;
};

TEST_F(ZRVideoViewTest, VideoAreaFillsTheViewAndTheBarLiesOnItsBottomEdge)
{
    EXPECT_EQ(frameIn(*view->videoCanvasView(), *view), (Rect { 0, 0, 1000, 700 }));
    // y = 700 - 56 = 644 puts the 56-point bar on the bottom edge, so the view counts y down from
    // its top.
    EXPECT_EQ(frameIn(*view->controlBar(), *view), (Rect { 0, 644, 1000, 56 }));
    EXPECT_TRUE(barShown());
    EXPECT_EQ(view->layer().backgroundColor(), Color::rgb255(68, 68, 68));
    EXPECT_EQ(view->controlBar()->delegate(), room);
    // No timer runs after setup; the count only starts on reset or pointer movement.
    EXPECT_FALSE(view->barTimer());
}

TEST_F(ZRVideoViewTest, BarHidesAtTheFifthTickAfterTheLastWake)
{
    std::shared_ptr<OneToOneVideoArea> area = view;
    // The count starts from zero on reset. At 4.999 s four one-second ticks have fired, so
    // timeCountFlag is 4. The fifth tick at 5.0 s hides the bar, stops the timer and resets the
    // count to 0.
    area->resetTimerCount();
    advance(4.999);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(view->timeCountFlag(), 4);
    advance(0.001);
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(view->barTimer());
    EXPECT_EQ(view->timeCountFlag(), 0);

    // One movement above the bar's zone shows it and counts from 0 again.
    ui().moveTo(screenPointAbove(300));
    EXPECT_TRUE(barShown());
    ASSERT_TRUE(view->barTimer());
    // A move 3 s after the first restarts the count, so the bar lasts 5 s from the second move:
    // still shown 4.5 s later and hidden 0.5 s after that.
    advance(3);
    ui().moveTo(screenPointAbove(310));
    advance(4.5);
    EXPECT_TRUE(barShown());
    advance(0.5);
    EXPECT_FALSE(barShown());
}

TEST_F(ZRVideoViewTest, PointerOverTheBarZoneHoldsTheBarWithoutCounting)
{
    ui().moveTo(screenPointAbove(300));
    ASSERT_TRUE(view->barTimer());
    // 60 points above the bottom already counts as the bar's zone, which therefore reaches above
    // the 56-point bar. Entering it stops the timer, and 30 s pass with the bar still shown.
    ui().moveTo(screenPointAbove(60));
    EXPECT_FALSE(view->barTimer());
    advance(30);
    EXPECT_TRUE(barShown());

    // Leaving the view does not hide the bar at once; it counts and hides on its own.
    ui().moveTo(screenPointAbove(200));
    // A screen point at x 1500 lies outside the window, which spans x 100 to 1100.
    ui().moveTo(Point { 1500, 50 });
    EXPECT_TRUE(barShown());
    advance(5);
    EXPECT_FALSE(barShown());
}

TEST_F(ZRVideoViewTest, SharerAlwaysSeesTheBar)
{
    makeOwnUserTheSharer();
    // For the sharer a reset neither starts the timer nor hides the bar, and the explicit hide
    // request that follows is ignored.
    view->resetTimerCount();
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(view->barTimer());
    view->displayControlBar(false);
    EXPECT_TRUE(barShown());
    ui().moveTo(screenPointAbove(300));
    advance(10);
    EXPECT_TRUE(barShown());

    // Someone else's share hides it as usual.
    ZRVideoOperationManager::shareManager()->setClassStatusType(1);
    view->displayControlBar(false);
    EXPECT_FALSE(barShown());
}

TEST_F(ZRVideoViewTest, DragMovesTheWindowOnlyOnceSmallStepsAddUpToAPoint)
{
    Point start = screenPointAbove(300);
    Rect before = window->frame();
    // The first drag event starts the loop; the next three are 0.4 apart.
    ui().drag(start, { start.x + 1.6, start.y }, 4);
    EXPECT_DOUBLE_EQ(window->frame().x(), before.x() + 1.2);
    EXPECT_EQ(window->frame().y(), before.y());
    EXPECT_TRUE(view->dragFlag());

    // Five events to (-40, +30) give four moving steps of (-8, +6), so the window moves a further
    // -32 in x and +24 in y.
    ui().drag(start, { start.x - 40, start.y + 30 }, 5);
    EXPECT_DOUBLE_EQ(window->frame().x(), before.x() + 1.2 - 32);
    EXPECT_DOUBLE_EQ(window->frame().y(), before.y() + 24);
}

// The drag moves the window as a move through the desktop would: a place
// the window refuses gives way to the one it answers (the sharer's strip
// does not go over the shared frame).
TEST_F(ZRVideoViewTest, DragMovesTheWindowOnlyToPlacesItAccepts)
{
    const Rect before = window->frame();
    // No higher than 20 above where it stands.
    const double highest = before.y() + 20;
    // The placement rule keeps x as offered and clamps y at highest, standing in for a desktop
    // that refuses some positions.
    window->setDesktopPlaceRule([highest](const Rect& offered) {
        return Rect { { offered.x(), std::min(offered.y(), highest) }, offered.size };
    });
    Point start = screenPointAbove(300);
    // The first drag event starts the loop: four of five steps move.
    ui().drag(start, { start.x + 50, start.y + 50 }, 5);
    EXPECT_EQ(window->frame(), (Rect { before.x() + 40, highest, before.width(), before.height() }));
    // Steps of (10, -20) move x a further 40, to +80, and y down 80 from highest. Each step
    // therefore applies to the place the window was given, not the one it was offered.
    ui().drag(start, { start.x + 50, start.y - 100 }, 5);
    EXPECT_EQ(window->frame(), (Rect { before.x() + 80, highest - 80, before.width(), before.height() }));
}

TEST_F(ZRVideoViewTest, TimersKeepFiringWhileTheWindowIsDragged)
{
    view->resetTimerCount();
    int lessonClockTicks = 0;
    // lessonClock is scheduled without a mode, while the probe runs in TimerModes::Common 3.5 s
    // in.
    auto lessonClock = Timer::scheduled(1, true, [&](Timer&) { ++lessonClockTicks; });
    Point start = screenPointAbove(300);
    bool shownMidDrag = false;
    auto probe = Timer::scheduled(
        3.5, false, [&](Timer&) { shownMidDrag = barShown(); }, TimerModes::Common);
    // Eight seconds of dragging.
    ui().drag(start, { start.x + 80, start.y }, 8, 1);
    // The bar, reset just before, is still shown at 3.5 s and hidden after 8 s. At least 7
    // lesson-clock ticks show that timers scheduled without a mode also fire during the drag loop.
    EXPECT_TRUE(shownMidDrag);
    EXPECT_FALSE(barShown());
    EXPECT_GE(lessonClockTicks, 7);
}

TEST_F(ZRVideoViewTest, BigTileLiesUnderTheBarAndReportsClicks)
{
    auto tile = makeTile(kOtherID);
    // addCanvasVideo is expected to overwrite this restore mode with 1 and to give the tile layout
    // mode 1.
    tile->setRestoreMode(3);
    view->addCanvasVideo(tile);
    ui().settle();
    EXPECT_EQ(tile->layoutMode(), 1);
    EXPECT_EQ(tile->restoreMode(), 1);
    // The bar stays frontmost over the tile, so its strip takes the press at (400, 5) without
    // counting a big-view click.
    EXPECT_EQ(view->subviews().back(), view->controlBar());
    EXPECT_EQ(frameIn(*tile, *view), (Rect { 0, 0, 1000, 700 }));
    EXPECT_EQ(frameIn(*view->controlBar(), *view), (Rect { 0, 644, 1000, 56 }));

    ui().click(*tile);
    EXPECT_EQ(room->bigClicks, 1);
    // A press on the bar's strip is no click on the tile.
    ui().click(*view->controlBar()->bottomView(), Point { 400, 5 });
    EXPECT_EQ(room->bigClicks, 1);
}

TEST_F(ZRVideoViewTest, SwappedInTileShowsItsCameraOffSignWhenItsVideoIsOff)
{
    struct Row {
        const char* userID;
        bool ownCameraOff;
        bool switchedOffHere;
        bool sign;
    };
    // The sign follows the flag that applies to the tile's user: the own tile shows it when its
    // own camera is off, and the other user's tile shows it when that video is switched off here.
    // Each user's other flag leaves it hidden.
    const Row rows[] = {
        { kOwnID, true, false, true },
        { kOwnID, false, true, false },
        { kOtherID, false, true, true },
        { kOtherID, true, false, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.userID << row.ownCameraOff << row.switchedOffHere);
        auto tile = makeTile(row.userID);
        tile->setLayoutMode(ZRVideoCanvas::kLayoutInChildWindow);
        if (row.ownCameraOff)
            tile->setMuteVideoStream(true);
        if (row.switchedOffHere)
            tile->setLocalMuteRemoteVideoSream(true);
        view->switchCanvasVideo(tile);
        EXPECT_EQ(!tile->videoTipImageView()->isHidden(), row.sign);
    }
}

// The room as a participant sees it: the teacher big, the student in a
// child window at the top right.
TEST_F(ZRVideoViewTest, RendersTheBigTileAndTheChildWindowTile)
{
    auto teacher = makeTile(kOtherID);
    view->addCanvasVideo(teacher);
    teacher->setNetworkQuality(1);
    auto student = makeTile(kOwnID);
    auto child = create<ZRChildWindow>();
    // A 220x165 child window 10 points from the room's right edge and 30 points below its top: 230
    // = 220 + 10 and 195 = 165 + 30.
    child->setFrame({ window->frame().maxX() - 230, window->frame().maxY() - 195, 220, 165 });
    window->addChildWindow(child);
    child->addCanvasVideo(student);
    student->setNetworkQuality(4);
    view->controlBar()->updateTimeInfoAndStatus(3725, 2);
    ui().settle();
    child->layoutIfNeeded();

    const Rect room = window->frame();
    PngCanvas canvas(static_cast<int>(room.width()), static_cast<int>(room.height()));
    ASSERT_TRUE(canvas.isValid());
    CairoPainter painter(canvas.context());
    // Flipping the painter maps the window's bottom-up y onto the PNG's top-down rows.
    painter.translate(0, room.height());
    painter.scale(1, -1);
    renderWindow(*window, painter);
    // The translation stacks on the flip, moving the origin to the child window's offset within
    // the room window before it is drawn.
    painter.translate(child->frame().x() - room.x(), child->frame().y() - room.y());
    renderWindow(*child, painter);
    const char* outDir = std::getenv("ONE_TO_ONE_PNG_DIR");
    // ONE_TO_ONE_PNG_DIR picks the output directory when set; otherwise the PNG goes to the
    // fixture's temp directory.
    auto path = (outDir ? std::filesystem::path(outDir) : tempDir()) / "one_to_one_room.png";
    ASSERT_TRUE(canvas.writePng(path.string()));
    EXPECT_TRUE(std::filesystem::file_size(path) > 0);
}

} // namespace
