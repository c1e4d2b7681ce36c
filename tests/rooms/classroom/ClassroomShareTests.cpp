// Screen sharing in a whole classroom lesson: the sharer's strip, overlay
// and column, the whiteboard over the share, every road out of a share, and
// a viewer going full screen for another participant's share.
#include "tests/rooms/classroom/ClassroomFixture.h"

#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomLeaving.h"
#include "services/account/QVAccount.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"
#include "tests/rooms/support/ShareCameraCases.h"
#include "tests/support/lesson/ViewLookup.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/tools/WhiteBoardWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace platform;
using testsupport::PressResult;

namespace {

using Actions = std::vector<std::string>;
const Rect kScreen { 0, 0, 1440, 900 };

class ClassroomShareTest : public ClassroomFixture {
protected:
    // SetUp gives each test a joined classroom from ClassroomFixture on the single 1440 × 900
    // screen, and records every screen-capture call the media service receives.
    void SetUp() override
    {
        ClassroomFixture::SetUp();
        ui->setScreens({ kScreen });
        // Kept across engines: leaving the lesson destroys its engine.
        SimulatedMediaService::shared()->setCallObserver([this](const std::string& call) {
            // Only calls whose text contains ScreenCapture are kept. Each is cut before its first
            // '(' so tests can compare bare names. A call with no parenthesis is kept whole,
            // because find returns npos and substr(0, npos) takes the whole string.
            if (call.find("ScreenCapture") != std::string::npos)
                m_captureCalls.push_back(call.substr(0, call.find('(')));
        });
    }
    void TearDown() override
    {
        // The observer lambda holds this, so it is removed before the fixture goes away; the
        // shared service would otherwise keep calling into a destroyed test.
        SimulatedMediaService::shared()->setCallObserver(nullptr);
        ClassroomFixture::TearDown();
    }
    std::shared_ptr<YBControlBar> bar() const { return area()->controlBar(); }
    // bar() is read afresh on each press, so a press after a rejoin reaches the current lesson's
    // bar.
    PressResult press(const std::string& identifier) { return testsupport::pressButton(*ui, bar(), identifier); }
    // Presses `identifier` and answers the confirmation on `sheetHost` with `answer`.
    void pressAndAnswer(const std::string& identifier, Window& sheetHost, long answer = ModalResponse::FirstButton)
    {
        // An ASSERT failing inside this void helper returns from the helper only; the calling test
        // then continues with its next line.
        ASSERT_EQ(press(identifier), PressResult::Pressed) << identifier;
        // Settling lets the press take effect before the attached sheet is looked for on
        // sheetHost.
        settle();
        ASSERT_TRUE(sheetHost.attachedSheet()) << identifier << " asks first";
        ASSERT_TRUE(ui->answerSheet(sheetHost, answer));
        settle();
    }
    // Starts a share from the share button and lets the camera wait pass.
    void startSharing()
    {
        pressAndAnswer("shareScreenBtn", *window());
        // A quarter second is enough when the camera is already on. With the camera off the start
        // waits 1.5 s, which is why the camera tests advance 2 s instead of calling this helper.
        advance(0.25);
        settle();
    }
    // Both windows are looked up on each call, so they may be absent. Tests guard with ASSERT_TRUE
    // before using them.
    std::shared_ptr<ZRShareScreenWindow> overlay() const { return controller()->existingShareScreenWindow(); }
    std::shared_ptr<CRShareListWindow> column() const { return controller()->existingListWindow(); }
    // The screen-capture calls the media service has had, by name.
    const std::vector<std::string>& captureCalls() const { return m_captureCalls; }
    // Never cleared within a test, so it holds the calls from every share and every lesson the
    // test runs, in order.
    std::vector<std::string> m_captureCalls;
    // What the room window is like outside a share.
    void expectNormalWindow(const Rect& frame) const
    {
        // Each line checks something the sharer's strip changes: the frame, the
        // FullSizeContentView mask, level 1000, and the overlay and column as child windows.
        EXPECT_EQ(window()->frame(), frame);
        EXPECT_EQ(window()->styleMask(), RoomLeaving::NormalStyleMask);
        EXPECT_EQ(window()->level(), WindowLevel::Normal);
        EXPECT_EQ(window()->titleVisibility(), TitleVisibility::Visible);
        EXPECT_TRUE(window()->childWindows().empty());
    }
};

TEST_F(ClassroomShareTest, TeachersShareMakesTheStripTheOverlayAndTheColumnAndTheWhiteboardDrawsOnTheOverlay)
{
    join("732001");
    auto student = participant("2010");
    auto other = participant("2011");
    student.join();
    other.join();

    startSharing();
    // Exactly one capture call so far, the start by display.
    EXPECT_EQ(captureCalls(), (std::vector<std::string> { "startScreenCaptureByDisplayId" }));
    // classStatusType is 2 while a share runs and 1 once it has ended, throughout these tests.
    EXPECT_EQ(state()->classStatusType(), 2);
    // The local account is 2001, the same user whose tile reports isSharer below.
    EXPECT_EQ(QVAccount::getShareUserID(), "2001");
    EXPECT_EQ(student.receivedActions(), (Actions { "startShareScreen" }));
    ASSERT_TRUE(overlay() && column());

    // The column's expected level is its own level, so for the column only the frame and
    // visibility are really compared.
    struct Placed {
        const char* what;
        std::shared_ptr<Window> window;
        Rect frame;
        int level;
    };
    // Three online users: the column is 3 × 112 + 2 × 3 + 81 high.
    const Placed placed[] {
        { "the room's strip", window(), { 0, 0, 656, 56 }, 1000 },
        { "the overlay", overlay(), { 0, 56, 1230, 822 }, 1000 },
        // Hanging from under the menu bar at the screen's right edge.
        { "the column", column(), { 1230, 455, 210, 423 }, column()->level() },
    };
    // Frames are in screen points with y going up. The strip covers y 0–56 and the overlay 56–878.
    // The column's 455 + 423 = 878 meets the overlay's top, 22 points under the 900-high screen.
    // At x 1230 with width 210 the column ends flush at 1440.
    for (const auto& each : placed) {
        EXPECT_EQ(each.window->frame(), each.frame) << each.what;
        EXPECT_EQ(each.window->level(), each.level) << each.what;
        EXPECT_TRUE(each.window->isVisible()) << each.what;
    }
    // In the strip the room window keeps only FullSizeContentView, unlike
    // RoomLeaving::NormalStyleMask outside a share.
    EXPECT_EQ(window()->styleMask(), WindowStyle::FullSizeContentView);
    EXPECT_EQ(overlay()->parentWindow(), window());
    EXPECT_EQ(column()->parentWindow(), window());
    EXPECT_TRUE(tile("2001")->isSharer());
    EXPECT_FALSE(bar()->baibanBtn()->isHidden());
    EXPECT_TRUE(bar()->shareScreenBtn()->isHidden());
    EXPECT_TRUE(overlay()->ignoresMouseEvents()) << "clicks go through until the whiteboard opens";
    // Only the writing of these pictures is asserted; their pixels are not compared.
    ASSERT_TRUE(renderWindowToPng(*window(), picturePath("classroom-share-strip.png")));
    ASSERT_TRUE(renderWindowToPng(*column(), picturePath("classroom-share-column.png")));

    // The volume slider opens in the overlay, 10 points above the strip.
    ASSERT_EQ(press("localVolumeBtn"), PressResult::Pressed);
    auto slider = controller()->volumeSlider();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->superview(), overlay()->contentView());
    const auto volume = bar()->localVolumeBtn()->frame();
    // The 40-wide slider is centred over the volume button. For example, a button at x 102 and 74
    // wide gives x = 102 + 17 = 119. The y of 10 is in overlay coordinates, which start at the
    // strip's top.
    EXPECT_EQ(slider->frame(), (Rect { volume.x() + (volume.width() - 40) / 2, 10, 40, 190 }));
    // A second press hides the same slider rather than removing it.
    ASSERT_EQ(press("localVolumeBtn"), PressResult::Pressed);
    EXPECT_TRUE(slider->isHidden());

    // The whiteboard: a canvas over the whole overlay, the pencil, the tool bar.
    ASSERT_EQ(press("baibanBtn"), PressResult::Pressed);
    settle();
    auto canvas = controller()->baiBanCanvas();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->window(), overlay());
    // The canvas covers the whole overlay, so a stroke anywhere over the shared screen lands on
    // it.
    EXPECT_EQ(canvas->frame().size, overlay()->frame().size);
    EXPECT_FALSE(overlay()->ignoresMouseEvents());
    EXPECT_EQ(overlay()->cursorType(), ZRShareScreenWindow::CursorPencil);
    EXPECT_TRUE(bar()->baibanBtn()->customStatus());
    ASSERT_TRUE(controller()->whiteboard().existingWbWindow());
    EXPECT_EQ(controller()->whiteboard().existingWbWindow()->parentWindow(), window());

    const auto before = picturePath("classroom-share-overlay-before.png");
    // This picture is taken before drawing so the pixel comparison below has a baseline.
    ASSERT_TRUE(renderWindowToPng(*overlay(), before));
    const auto area = overlay()->frame();
    // The drag runs from (200, 300) to (500, 420) relative to the overlay's origin, so its
    // midpoint is (350, 360).
    ui->drag({ area.x() + 200, area.y() + 300 }, { area.x() + 500, area.y() + 420 }, 8);
    settle();
    EXPECT_EQ(canvas->data()->elements().size(), 1u) << "one stroke";
    const auto after = picturePath("classroom-share-overlay.png");
    ASSERT_TRUE(renderWindowToPng(*overlay(), after));
    // The stroke's middle, (350, 360) up from the overlay's bottom left, in
    // the picture's rows from the top.
    auto drawn = Image::fromFile(after);
    auto blank = Image::fromFile(before);
    ASSERT_TRUE(drawn && blank);
    const int x = 350;
    // Picture rows count from the top, so the row is 822 − 360 = 462.
    const int y = static_cast<int>(area.height()) - 360;
    int changed = 0;
    // A 7 × 7 block of 49 pixels around the midpoint. A single changed pixel is enough to pass.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
            changed += drawn->pixelAt(x + dx, y + dy) != blank->pixelAt(x + dx, y + dy);
    EXPECT_GT(changed, 0) << "the stroke shows in the overlay";
    // The point (100, 100) from the top is 722 up from the bottom, far outside the stroke's
    // 300–420 band, so it must match the blank picture.
    EXPECT_EQ(drawn->pixelAt(100, 100), blank->pixelAt(100, 100)) << "and only where it was drawn";
}

// Each road out of a share leaves the room window as it was before it.
TEST_F(ClassroomShareTest, AParticipantWhoComesDuringTheShareIsToldOfIt)
{
    join("732001");
    auto student = participant("2010");
    student.join();
    startSharing();
    ASSERT_EQ(state()->classStatusType(), 2);

    // The newcomer joins after the share began, yet gets startShareScreen as its only action.
    auto late = participant("2011");
    late.join();
    settle();
    EXPECT_EQ(late.receivedActions(), (Actions { "startShareScreen" }));
}

// The teacher's room window comes back from the share's strip as it stood:
// zoomed again, in full screen again, or exactly at its own frame (one a
// window manager put above the menu bar's strip too).
TEST_F(ClassroomShareTest, TheRoomWindowStandsAsBeforeTheShareWhenTheShareEnds)
{
    join("732001");
    // Recorded once; every case starts again from this frame.
    const Rect own = window()->frame();
    struct Case {
        const char* what;
        std::function<void(Window&)> stand;
    };
    const Case cases[] = {
        { "at its own frame", [](Window&) { } },
        { "at the screen's top edge",
            [](Window& room) {
                // The y of maxY − height puts the window's top exactly at the screen's top edge of
                // 900, at x 100 and 1080 wide.
                room.setPlacement({ { 100, kScreen.maxY() - room.frame().height(), 1080, room.frame().height() }, false, false });
            } },
        { "zoomed", [](Window& room) { room.setZoomed(true); } },
        { "in full screen", [](Window& room) { room.toggleFullScreen(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting with both flags false undoes the previous case's zoom or full screen before
        // the next case's stand.
        window()->setPlacement({ own, false, false });
        c.stand(*window());
        // Both the placement and the visible frame are taken after stand, so zoomed and
        // full-screen cases compare against their own state.
        const WindowPlacement before = window()->placement();
        const Rect shown = window()->frame();

        startSharing();
        ASSERT_EQ(state()->classStatusType(), 2);
        // Whatever the stand, the share turns the window into the 656 × 56 strip with no zoom and
        // no full screen.
        EXPECT_EQ(window()->frame(), (Rect { 0, 0, 656, 56 }));
        EXPECT_FALSE(window()->isZoomed());
        EXPECT_FALSE(window()->isFullScreen());

        // During a share the finish confirmation attaches to the overlay, not to the room window.
        pressAndAnswer("finishClassBtn", *overlay());
        ASSERT_EQ(state()->classStatusType(), 1);
        EXPECT_EQ(window()->placement(), before);
        EXPECT_EQ(window()->frame(), shown);
        // The FullScreen bit is masked out so the full-screen case matches the normal mask too.
        EXPECT_EQ(window()->styleMask() & ~WindowStyle::FullScreen, RoomLeaving::NormalStyleMask);
        EXPECT_EQ(window()->level(), WindowLevel::Normal);
    }
}

TEST_F(ClassroomShareTest, EveryRoadOutOfAShareLeavesANormalWindow)
{
    enum class Road { Button, Finish, Clock };
    for (auto road : { Road::Button, Road::Finish, Road::Clock }) {
        SCOPED_TRACE(static_cast<int>(road));
        // The clock road joins 3290 s in, close to the 3300 s that the Clock case advances past.
        // The other roads use the fixture's default.
        joinedAfter = road == Road::Clock ? 3290 : JoinedAfterSeconds;
        // After the first road the previous lesson has closed its window, so the same controller
        // is given new lesson access and its window reloaded.
        if (room) {
            // The same window controller serves the next lesson.
            std::optional<bool> taken;
            testsupport::takeLessonAccessByCode("732001", [&](bool ok) { taken = ok; });
            ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
            room->windowDidLoad();
            window()->makeKeyAndOrderFront();
            settle();
        } else {
            join("732001");
        }
        auto student = participant("2010");
        student.join();
        // Taken after joining, as expectNormalWindow's reference once the share ends.
        const auto normal = window()->frame();
        startSharing();
        ASSERT_EQ(state()->classStatusType(), 2);
        ASSERT_EQ(press("baibanBtn"), PressResult::Pressed);
        settle();
        ASSERT_TRUE(controller()->baiBanCanvas());
        // Kept here because overlay() and column() may return nothing once the share has ended,
        // yet both windows' visibility is checked afterwards.
        auto sharedOverlay = overlay();
        auto sharedColumn = column();

        switch (road) {
        case Road::Button:
            // The share button is hidden in the strip; the bar's button still takes the press.
            controller()->shareScreenEvent(*bar()->shareScreenBtn());
            settle();
            ASSERT_TRUE(ui->answerSheet(*overlay(), ModalResponse::FirstButton));
            settle();
            break;
        case Road::Finish:
            pressAndAnswer("finishClassBtn", *overlay());
            break;
        case Road::Clock:
            // Advancing to one second past 3300 s of lesson time, counted from the controller's
            // elapsed time, ends the lesson by the clock.
            advance(static_cast<double>(3300 - controller()->alreadyTime()) + 1);
            settle();
            break;
        }
        EXPECT_EQ(student.receivedActions().back(), "stopShareScreen");
        EXPECT_EQ(QVAccount::getShareUserID().value_or(""), "");
        EXPECT_FALSE(controller()->baiBanCanvas());
        EXPECT_FALSE(sharedOverlay->isVisible());
        EXPECT_FALSE(sharedColumn->isVisible());
        // The clock closes the room, so the capture, status and window checks below apply only to
        // the other two roads.
        if (road == Road::Clock) {
            EXPECT_FALSE(window()->isVisible()) << "the clock closes the room";
            continue;
        }
        EXPECT_EQ(captureCalls().back(), "stopScreenCapture");
        EXPECT_EQ(state()->classStatusType(), 1);
        expectNormalWindow(normal);
        EXPECT_TRUE(sharedOverlay->ignoresMouseEvents()) << "the next share starts in pointer mode";
        EXPECT_EQ(sharedOverlay->cursorType(), ZRShareScreenWindow::CursorArrow);
        EXPECT_FALSE(bar()->shareScreenBtn()->customStatus());
        EXPECT_FALSE(bar()->shareScreenBtn()->isHidden());
        EXPECT_TRUE(controller()->leaving().isRunning());
        // Leave for the next road.
        pressAndAnswer("finishClassBtn", *window());
        ASSERT_FALSE(window()->isVisible());
    }
    // The window a shared lesson closed opens normal for the next one.
    std::optional<bool> taken;
    // The last road, the clock, closed the window. This reload shows that the strip's style mask
    // and level do not carry into the next lesson.
    testsupport::takeLessonAccessByCode("732001", [&](bool ok) { taken = ok; });
    ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
    room->windowDidLoad();
    settle();
    EXPECT_EQ(window()->styleMask(), RoomLeaving::NormalStyleMask);
    EXPECT_EQ(window()->level(), WindowLevel::Normal);
}

TEST_F(ClassroomShareTest, TheCameraIsAsBeforeTheShareWhenTheShareEnds)
{
    using testsupport::sharecamera::ShareEnd;
    join("732001");
    auto student = participant("2010");
    student.join();
    for (const auto& c : testsupport::sharecamera::kCases) {
        SCOPED_TRACE(c.what);
        // One press of the camera switch flips localVideoClose, bringing the camera to this case's
        // starting state.
        if (state()->localVideoClose() != c.cameraOffBefore) {
            ASSERT_EQ(press("localVideoSwitch"), PressResult::Pressed);
            settle();
        }
        ASSERT_EQ(state()->localVideoClose(), c.cameraOffBefore);
        pressAndAnswer("shareScreenBtn", *window());
        // Two seconds cover the 1.5 s wait for a camera that was off.
        advance(2);
        settle();
        ASSERT_EQ(state()->classStatusType(), 2);
        EXPECT_FALSE(state()->localVideoClose()) << "the camera is on during the share";

        if (c.end == ShareEnd::ShareButton) {
            controller()->shareScreenEvent(*bar()->shareScreenBtn());
            settle();
            ASSERT_TRUE(ui->answerSheet(*overlay(), ModalResponse::FirstButton));
            settle();
        } else {
            pressAndAnswer("finishClassBtn", *overlay());
        }
        ASSERT_EQ(state()->classStatusType(), 1);
        EXPECT_EQ(student.receivedActions().back(), "stopShareScreen");
        // The share forced the camera on; ending it restores exactly the state the case began
        // with.
        EXPECT_EQ(state()->localVideoClose(), c.cameraOffBefore);
        EXPECT_TRUE(controller()->leaving().isRunning());
    }
}

TEST_F(ClassroomShareTest, AShareStoppedOrLeftWhileWaitingForTheCameraNeverStarts)
{
    join("732001");
    auto student = participant("2010");
    student.join();
    const auto normal = window()->frame();
    // The camera off: the start waits 1.5 s for it.
    ASSERT_EQ(press("localVideoSwitch"), PressResult::Pressed);
    settle();
    ASSERT_TRUE(state()->localVideoClose());
    pressAndAnswer("shareScreenBtn", *window());
    EXPECT_FALSE(state()->localVideoClose()) << "the camera goes on for the share";
    EXPECT_TRUE(controller()->shareStartPending());
    EXPECT_TRUE(bar()->shareScreenBtn()->customStatus());

    // A second press during the wait, once confirmed, cancels the pending start. The 2 s advance
    // shows the capture never begins later.
    pressAndAnswer("shareScreenBtn", *window());
    advance(2);
    settle();
    EXPECT_TRUE(captureCalls().empty());
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), "");
    EXPECT_FALSE(bar()->shareScreenBtn()->customStatus());
    // The camera that was forced on for the share goes back off with the cancelled start.
    EXPECT_TRUE(state()->localVideoClose()) << "and off again";
    EXPECT_TRUE(student.receivedActions().empty());
    expectNormalWindow(normal);

    // Leaving during the wait: no capture either.
    pressAndAnswer("shareScreenBtn", *window());
    ASSERT_TRUE(controller()->shareStartPending());
    // Leaving the lesson during the wait must also keep the pending capture from starting.
    pressAndAnswer("finishClassBtn", *window());
    advance(2);
    settle();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(captureCalls().empty());
    EXPECT_TRUE(student.receivedActions().empty());
}

TEST_F(ClassroomShareTest, ACaptureThatFailsToStartOrStopLeavesOneConsistentState)
{
    join("732001");
    auto student = participant("2010");
    student.join();
    const auto normal = window()->frame();
    auto& media = *SimulatedMediaService::shared();

    // A result code of −1 makes the simulated start of capture fail.
    media.setResultCode(SimulatedMediaService::Operation::StartScreenCapture, -1);
    startSharing();
    // A failed start leaves no trace of a share: status 1, no sharer, the button free and
    // unmarked, the window normal.
    EXPECT_EQ(state()->classStatusType(), 1);
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), "");
    EXPECT_FALSE(bar()->shareScreenBtn()->customStatus());
    EXPECT_FALSE(bar()->shareScreenBtn()->ignoresClick());
    EXPECT_TRUE(student.receivedActions().empty());
    expectNormalWindow(normal);

    media.setResultCode(SimulatedMediaService::Operation::StartScreenCapture, 0);
    // The start now succeeds while stopping fails, so the share below can begin but not end.
    media.setResultCode(SimulatedMediaService::Operation::StopScreenCapture, -1);
    startSharing();
    ASSERT_EQ(state()->classStatusType(), 2);
    pressAndAnswer("finishClassBtn", *overlay());
    // The capture runs on: so does the share, with all that shows it.
    EXPECT_EQ(state()->classStatusType(), 2);
    EXPECT_EQ(QVAccount::getShareUserID(), "2001");
    EXPECT_TRUE(bar()->shareScreenBtn()->customStatus());
    EXPECT_EQ(window()->frame(), (Rect { 0, 0, 656, 56 }));
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_EQ(student.receivedActions(), (Actions { "startShareScreen" }));

    media.setResultCode(SimulatedMediaService::Operation::StopScreenCapture, 0);
    // With stopping working again, a second finish ends the share normally.
    pressAndAnswer("finishClassBtn", *overlay());
    EXPECT_EQ(state()->classStatusType(), 1);
    expectNormalWindow(normal);
    EXPECT_EQ(student.receivedActions().back(), "stopShareScreen");
}

TEST_F(ClassroomShareTest, ViewerGoesFullScreenForTheShareAndReceivesOnlyTheSharer)
{
    struct Case {
        const char* what;
        bool fullScreenByHand;
    };
    // The second case first leaves the previous lesson, then joins the same student lesson,
    // 732010, through the same controller.
    for (const auto& c : { Case { "windowed", false }, Case { "full screen by hand", true } }) {
        SCOPED_TRACE(c.what);
        if (room) {
            pressAndAnswer("finishClassBtn", *window());
            std::optional<bool> taken;
            testsupport::takeLessonAccessByCode("732010", [&](bool ok) { taken = ok; });
            ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
            room->windowDidLoad();
            window()->makeKeyAndOrderFront();
            settle();
        } else {
            join("732010");
        }
        if (c.fullScreenByHand) {
            // The viewer goes full screen before any share, so the share's own full screen can be
            // told apart from the viewer's.
            window()->toggleFullScreen();
            settle();
        }
        auto teacher = participant("2001");
        auto other = participant("2011");
        teacher.join();
        other.join();
        // All remote video off: the share is received all the same.
        ASSERT_EQ(press("shutRemoteVideoBtn"), PressResult::Pressed);
        settle();
        ASSERT_TRUE(state()->isMuteAllRemoteVideo());

        teacher.shareScreen({ 1440, 900 });
        settle();
        // Told again, as a newcomer would be: nothing changes.
        teacher.sendRoomRecord("startShareScreen");
        settle();
        EXPECT_EQ(state()->classStatusType(), 2);
        EXPECT_TRUE(window()->isFullScreen());
        // currentEnterFullScreen is true only when the share itself put the window in full screen.
        EXPECT_EQ(state()->currentEnterFullScreen(), !c.fullScreenByHand);
        auto& media = *SimulatedMediaService::shared();
        // The sharer's tile shows the screen source, while the other student's tile gets no
        // picture and is hidden.
        auto picture = media.pictureForView(tile("2001")->streamView().get());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->source, RtcVideoSource::Screen);
        EXPECT_FALSE(media.pictureForView(tile("2011")->streamView().get())) << "only the sharer's video";
        EXPECT_TRUE(tile("2011")->isHidden());
        EXPECT_FALSE(tile("2001")->isHidden());
        EXPECT_TRUE(bar()->localVideoSwitch()->isHidden()) << "the viewer's bar";
        if (!c.fullScreenByHand) {
            ASSERT_TRUE(renderWindowToPng(*window(), picturePath("classroom-viewer-share.png")));
        }

        // A student cannot end the teacher's share for the others.
        other.sendRoomRecord("stopShareScreen");
        settle();
        EXPECT_EQ(state()->classStatusType(), 2);
        EXPECT_EQ(QVAccount::getShareUserID(), "2001");

        teacher.stopSharingScreen();
        settle();
        EXPECT_EQ(state()->classStatusType(), 1);
        // The window leaves full screen only if the share entered it. Muting all remote video, set
        // before the share, holds again afterwards.
        EXPECT_EQ(window()->isFullScreen(), c.fullScreenByHand) << "full screen only as the viewer had it";
        EXPECT_FALSE(state()->currentEnterFullScreen());
        EXPECT_FALSE(media.pictureForView(tile("2011")->streamView().get())) << "all remote video is off again";
        EXPECT_TRUE(state()->isMuteAllRemoteVideo());
        EXPECT_FALSE(tile("2011")->isHidden());
        EXPECT_FALSE(bar()->localVideoSwitch()->isHidden());
    }
}

} // namespace
