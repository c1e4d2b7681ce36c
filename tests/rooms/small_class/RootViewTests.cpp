/*
 * Drives the small-class room's root video view inside a 1080-by-700 window and checks its layout,
 * its control bar's auto-hide timing and where its clicks go. SetUp builds the view with a
 * RecordingController as its delegate, pins it to the window's content view and settles the UI.
 * Each test then moves the pointer or advances simulated time through the fixture, and reads the
 * bar state, the frames of the parts or the delegate calls the controller wrote down. takeHeard
 * empties that record, so each check sees only the calls made since the previous one.
 */
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/ui/Event.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/YBCustomButton.h"
#include "rooms/common/YBUserAreaViewDelegate.h"
#include "rooms/common/YBVideoViewDelegate.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
#include "rooms/small_class/YBWindowController.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/small_class/SmallClassFixture.h"

#include <cstdlib>
#include <filesystem>

using namespace platform;

namespace {

// A room controller that answers every interface the root view hands on.
struct RecordingController : YBVideoViewDelegate, YBUserAreaViewDelegate, YBControlBarDelegate {
    // Names of the delegate calls received, in arrival order; takeHeard hands them out and clears
    // the list.
    std::vector<std::string> heard;
    void clickBigView() override { heard.push_back("clickBigView"); }
    void hiddenControlBar() override { heard.push_back("hiddenControlBar"); }
    void clickRightButton(Object&) override { heard.push_back("clickRightButton"); }
    void localLayoutEvent(ZRBaseButton&) override { heard.push_back("localLayoutEvent"); }
};

class RootViewTest : public SmallClassFixture {
protected:
    void SetUp() override
    {
        SmallClassFixture::SetUp();
        QVAccount::saveUserIdentity(std::string("1"));
        QVAccount::saveShare(std::string("1"));
        window = makeWindow({ 100, 100, 1080, 700 });
        controller = std::make_shared<RecordingController>();
        // The root is given the controller only as a weak_ptr, so the shared_ptr member below is
        // what keeps the controller alive for the whole test.
        root = YBVideoView::initWithFrame(window->contentView()->bounds(), std::weak_ptr<YBVideoViewDelegate>(controller));
        window->contentView()->addSubview(root);
        // Pinning all four edges makes the root follow the content view, so every frame checked
        // below lies within a 1080-by-700 area.
        root->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window->contentView()); });
        ui().settle();
    }

    // A part's frame in the root view's coordinates (y from the top).
    Rect inRoot(const View& view) const { return view.convertRectToView(view.bounds(), root.get()); }
    bool barShown() const { return !root->controlBar()->isHidden(); }
    std::vector<std::string> takeHeard() { return std::exchange(controller->heard, {}); }
    // A point 500 in from the left and yFromBottom up from the window's bottom edge, converted to
    // screen coordinates for ui().moveTo; 60 and 61 fall on either side of the bar's hold zone.
    Point inWindow(double yFromBottom) const { return window->convertPointToScreen({ 500, yFromBottom }); }

    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingController> controller;
    std::shared_ptr<YBVideoView> root;
};

TEST_F(RootViewTest, TheLecturerLayoutPutsTheStripOverTheBigViewAndTheBarOnTop)
{
    EXPECT_TRUE(root->isFlipped());
    EXPECT_EQ(root->layer().backgroundColor(), Color::black());
    // Order matters here: the bar is the last subview, so it draws above the lecturer, gallery and
    // share areas.
    EXPECT_EQ(root->subviews(),
        (std::vector<std::shared_ptr<View>> { root->lecturerView(), root->showAllView(), root->remoteShareView(),
            root->controlBar() }));
    EXPECT_TRUE(root->showAllView()->isHidden());
    EXPECT_TRUE(root->remoteShareView()->isHidden());
    EXPECT_TRUE(barShown());
    EXPECT_EQ(root->userAreaView()->delegate(), std::static_pointer_cast<YBUserAreaViewDelegate>(controller));
    EXPECT_EQ(root->controlBar()->delegate(), std::static_pointer_cast<YBControlBarDelegate>(controller));

    struct Case {
        bool collapse;
        Rect strip, big;
    } cases[] = {
        { false, { 0, 0, 1080, 120 }, { 0, 120, 1080, 580 } },
        { true, { 0, 0, 1080, 0 }, { 0, 0, 1080, 700 } },
        { false, { 0, 0, 1080, 120 }, { 0, 120, 1080, 580 } },
    };
    // Traced: when not collapsed, the strip takes the top 120 points and the big view the rest,
    // 700 - 120 = 580. When collapsed, the strip is 0 high and hidden and the big view fills all
    // 700. The third case checks that the strip returns after a collapse.
    for (const auto& c : cases) {
        root->updateUserAreaViewLayout(c.collapse);
        window->layoutIfNeeded();
        EXPECT_EQ(inRoot(*root->userAreaView()), c.strip) << c.collapse;
        EXPECT_EQ(root->userAreaView()->isHidden(), c.collapse);
        EXPECT_EQ(inRoot(*root->userBigAreaView()), c.big) << c.collapse;
        // The bar stays 56 high against the bottom whatever the strip does: 700 - 56 = 644 in the
        // flipped root.
        EXPECT_EQ(inRoot(*root->controlBar()), (Rect { 0, 644, 1080, 56 }));
        for (const auto& area : { root->lecturerView(), root->showAllView(), root->remoteShareView() })
            EXPECT_EQ(inRoot(*area), (Rect { 0, 0, 1080, 700 }));
    }
}

TEST_F(RootViewTest, TheBarComesBackOnTopAndARemoteShareFillsTheArea)
{
    // A view added after the bar ends up above it; updateControlBarLevel has to move the bar back
    // to the end of the subview list.
    auto cover = makeView({ 0, 0, 10, 10 });
    root->addSubview(cover);
    root->updateControlBarLevel();
    window->layoutIfNeeded();
    EXPECT_EQ(root->subviews().back(), root->controlBar());
    EXPECT_EQ(inRoot(*root->controlBar()), (Rect { 0, 644, 1080, 56 }));

    auto shared = makeView({});
    // The shared view starts hidden to show that updateRmoteShare both unhides it and places it
    // under the remote share area, where it fills all 1080 by 700.
    shared->setHidden(true);
    root->remoteShareView()->setHidden(false);
    root->updateRmoteShare(shared);
    window->layoutIfNeeded();
    EXPECT_FALSE(shared->isHidden());
    EXPECT_EQ(shared->superview(), root->remoteShareView());
    EXPECT_EQ(inRoot(*shared), (Rect { 0, 0, 1080, 700 }));
}

TEST_F(RootViewTest, TheBarHidesAtTheFifthTickWithoutMovementAndTellsTheRoom)
{
    // Calling initBarTimer twice must still leave a single timer; with two, the count would
    // advance twice a second and hide the bar early.
    root->initBarTimer();
    root->initBarTimer(); // one timer, not two
    // The count goes up once a second. At 4.99 s four ticks have counted; the fifth tick at 5 s
    // hides the bar, stops the timer and resets the count to 0.
    advance(4.99);
    EXPECT_EQ(root->timeCountFlag(), 4);
    EXPECT_TRUE(barShown());
    advance(0.01);
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(root->barTimerRuns());
    EXPECT_EQ(root->timeCountFlag(), 0);
    EXPECT_EQ(takeHeard(), (std::vector<std::string> { "hiddenControlBar" }));

    // Hiding tells the room even when the bar was hidden already.
    root->hiddenControlBar();
    EXPECT_EQ(takeHeard(), (std::vector<std::string> { "hiddenControlBar" }));
}

TEST_F(RootViewTest, MovingShowsTheBarAndTheBottomZoneHoldsIt)
{
    // Starts from a hidden bar with the record cleared, so only the effects of the moves are seen.
    root->hiddenControlBar();
    takeHeard();
    ui().moveTo(inWindow(300));
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(root->barTimerRuns());
    // Here 3 s, a move, then 4.5 s make 7.5 s in all, but only 4.5 s since the last move, so the
    // bar must still show.
    advance(3);
    ui().moveTo(inWindow(301));
    advance(4.5);
    EXPECT_TRUE(barShown()) << "a move did not start the five seconds again";

    // Within 60 points of the bottom edge the bar stays and nothing counts.
    ui().moveTo(inWindow(60));
    // At 60 points from the bottom the timer stops and 20 s change nothing; at 61 it runs again
    // and five seconds hide the bar.
    EXPECT_FALSE(root->barTimerRuns());
    advance(20);
    EXPECT_TRUE(barShown());
    ui().moveTo(inWindow(61));
    EXPECT_TRUE(root->barTimerRuns());
    advance(5);
    EXPECT_FALSE(barShown());
}

TEST_F(RootViewTest, LeavingHidesTheBarSoonUnlessThePanelIsOpenOrAMenuOpened)
{
    // Entering the window and then moving far outside it takes the exit path. The hide follows
    // 0.25 s later, which is checked on both sides of that delay.
    auto leave = [&] {
        ui().moveTo(inWindow(300));
        ui().moveTo(Point { 50, 50 });
    };
    leave();
    advance(0.24);
    EXPECT_TRUE(barShown());
    advance(0.01);
    EXPECT_FALSE(barShown());

    // The ignore flag swallows one exit and is cleared by it, so the exit after that hides the bar
    // again.
    root->setIgnoreExitedEvent(true);
    leave();
    advance(1);
    EXPECT_TRUE(barShown()) << "the exit of a device menu hid the bar";
    EXPECT_FALSE(root->ignoreExitedEvent());

    // With the panel open an exit leaves the bar shown, but the five-second count still runs and
    // hides it.
    root->setHasPopView(true);
    leave();
    advance(1);
    EXPECT_TRUE(barShown());
    advance(4);
    EXPECT_FALSE(barShown()) << "the ticks hide the bar even with the panel open";

    // A hide pending from an exit still runs after the pointer came back.
    root->setHasPopView(false);
    leave();
    // Returning inside the delay does not cancel the pending hide; only a later move shows the bar
    // again.
    ui().moveTo(inWindow(300));
    advance(0.25);
    EXPECT_FALSE(barShown());
    ui().moveTo(inWindow(310));
    EXPECT_TRUE(barShown());
}

TEST_F(RootViewTest, TheLocalSharersBarNeverHides)
{
    // Class status 2 with the share user id equal to the local id marks the local user as the
    // sharer. A move then shows the bar without starting the timer, and neither ticks, an exit,
    // hiddenControlBar nor displayControlBar(false) hide it or reach the room.
    room()->setClassStatusType(2);
    QVAccount::saveShareUserID(std::string(kOwnId));
    root->controlBar()->setHidden(true);
    ui().moveTo(inWindow(300));
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(root->barTimerRuns());
    root->resetTimerCount();
    advance(10);
    ui().moveTo(Point { 50, 50 });
    advance(1);
    root->hiddenControlBar();
    root->displayControlBar(false);
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(takeHeard().empty());

    // Another participant's share is not the local user's.
    QVAccount::saveShareUserID(std::string("2002"));
    // Once another user is the sharer, displayControlBar(false) hides the bar as usual.
    root->displayControlBar(false);
    EXPECT_FALSE(barShown());
}

TEST_F(RootViewTest, AClickOnTheAreaReachesTheRoomAndPressesGoNoFurther)
{
    // The click reaches the controller as clickBigView and nothing else is heard.
    ui().click(*root->userBigAreaView());
    EXPECT_EQ(takeHeard(), (std::vector<std::string> { "clickBigView" }));
    // The bar's own buttons reach the room through the bar.
    ui().click(*root->controlBar()->localLayoutBtn());
    EXPECT_EQ(takeHeard(), (std::vector<std::string> { "localLayoutEvent" }));
}

TEST_F(RootViewTest, TheRoomsTypesAreHeldWhereTheShellLooksForThem)
{
    // The shell's app delegate holds the root view, and setting nullptr clears it.
    auto app = std::make_shared<AppDelegate>();
    app->setYbVideoView(root);
    EXPECT_EQ(app->ybVideoView(), root);
    app->setYbVideoView(nullptr);
    EXPECT_FALSE(app->ybVideoView());
    // YBWindowController has to be usable wherever a WindowController is expected.
    std::shared_ptr<WindowController> controllerType = std::make_shared<YBWindowController>();
    EXPECT_TRUE(controllerType);
}

// Renders the room as a person would see it: the teacher big, the strip full
// of students (six of them on a 1080-point window: two pages), the bar below.
// The picture is written where PROJECT_PNG_DIR points, else to a temporary folder.
TEST_F(RootViewTest, RendersTheBigViewAndAFullStrip)
{
    // The local tile is made first so that joinMedia puts the own camera into its canvas.
    auto ownCanvasHolder = create<YBUserVideoStream>();
    ownCanvasHolder->setUserID(std::string(kOwnId));
    joinMedia(ownCanvasHolder->userCanvas());
    room()->setMaxDisplayWidth(1080);
    // Integer division makes 1080 / 204 = 5; the count is expected to be 4 at the end, after the
    // strip has laid itself out.
    room()->setMaxDisplayCount(1080 / 204);
    const char* names[] = { "Teacher Wu", "Ann", "Bo", "Chen", "Dana", "Eli" };
    for (int index = 0; index < 6; ++index) {
        std::string userId = std::to_string(1001 + index);
        auto tile = index == 0 ? ownCanvasHolder : create<YBUserVideoStream>();
        tile->setUserID(userId);
        tile->nameLabel()->setText(std::string(names[index]));
        // Network quality cycles 1, 2, 3 and every other user is audio-muted, so the picture shows
        // several indicator states.
        tile->setNetworkQuality(index % 3 + 1);
        tile->setIsMuteAudio(index % 2 == 0);
        room()->userStreamDic()[userId] = tile;
        room()->onlineUsers().push_back(userId);
        // Index 0 is the local user; the other five join the simulated channel and have remote
        // canvases bound to their tiles.
        if (index > 0) {
            SimulatedMediaService::shared()->participant(static_cast<std::uint64_t>(1001 + index)).join("small-class");
            AgoraManager::shareInstance()->setRemoteVideoCanvas(static_cast<std::uint32_t>(1001 + index), tile->userCanvas());
        }
    }
    // One simulated second lets the joins and the video reach the canvases.
    advance(1);
    auto own = std::dynamic_pointer_cast<YBUserVideoStream>(room()->userStreamDic()[kOwnId]);
    auto big = root->userBigAreaView();
    big->setUserId(std::string(kOwnId));
    big->nameLabel()->setText(std::string(names[0]));
    // The big view takes over the own tile's canvas; setUserBigID below tells the strip which user
    // is shown big.
    big->updateLayoutForChange(own->userCanvas(), false);
    own->setHostStatus(true);
    big->setNetworkQuality(1);
    root->userAreaView()->setUserBigID(std::string(kOwnId));
    root->updateUserAreaViewLayout(false);
    root->userAreaView()->updateUserAreaViewLayout();
    // As the room does on the strip's "User_Big_Status": the big view's
    // status again, after the strip has set the tile's.
    big->setVideoStatusType(0);
    // The bar's clock and status are filled in so the rendered picture includes them.
    root->controlBar()->updateTimeInfoAndStatus(1234, 2);
    window->layoutIfNeeded();

    const char* folder = std::getenv("PROJECT_PNG_DIR");
    auto path = (folder ? std::filesystem::path(folder) : tempDir()) / "small-class-root-view.png";
    ASSERT_TRUE(renderWindowToPng(*window, path, 1));
    auto picture = Image::fromFile(path);
    ASSERT_TRUE(picture);
    // The big view shows the camera's test pattern (its top band), not the
    // black of an empty view; the title bar takes the picture's top 22 rows.
    EXPECT_NE(picture->pixelAt(540, 22 + 120 + 40), 0xFF000000u);
    // Four tiles and the right arrow in the strip.
    EXPECT_FALSE(root->userAreaView()->nextButton()->isHidden());
    // The strip has recomputed the per-page count that was set to 5 above.
    EXPECT_EQ(room()->maxDisplayCount(), 4);
}

} // namespace
