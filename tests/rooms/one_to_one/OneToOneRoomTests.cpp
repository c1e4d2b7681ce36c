// The one-to-one room end to end in one process: the local lesson service,
// the simulated media and messaging services, the room opened by its layout
// name as the harness opens it, and the lesson's other participants scripted.
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoPainter.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/ControlBarColors.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoView.h"
#include "rooms/one_to_one/ZRVideoViewController.h"
#include "rooms/one_to_one/ZRVideoWindowController.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/AgoraRtmManager.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/support/ButtonLook.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ScriptedLessonParticipant.h"
#include "tools/lesson-service/LessonService.h"
#include "whiteboard/Brush/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace platform;
using testsupport::ScriptedLessonParticipant;

namespace {

const Rect kRoomScreen { 0, 0, 1440, 900 };

class OneToOneRoomTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_ui.emplace();
        m_ui->setScreens({ kRoomScreen });
        // As the program's entry registers them.
        auto& registry = LayoutRegistry::shared();
        registry.registerWindowController("ZRVideoWindowController", [] { return create<ZRVideoWindowController>(); });
        registry.registerViewController("ZRVideoViewController", [] { return create<ZRVideoViewController>(); });
        m_service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(m_service->start(0));
        testsupport::pointClientAt(*m_service);
    }
    void TearDown() override
    {
        m_others.clear();
        m_controller.reset();
        m_ui.reset();
        ProcessFixture::TearDown();
        m_service.reset();
    }

    void takeAccess(const std::string& code)
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode(code, [&](bool succeeded) { taken = succeeded; });
        ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
        ASSERT_TRUE(*taken);
    }
    // Logs in by `code` and opens the room through the harness's opener.
    void openAs(const std::string& code)
    {
        takeAccess(code);
        m_controller = std::dynamic_pointer_cast<ZRVideoWindowController>(testsupport::openRoom(testsupport::RoomKind::OneToOne));
        ASSERT_TRUE(m_controller) << "the one-to-one room is registered under its layout name";
        settle();
    }
    void settle()
    {
        advance(std::max(SimulatedMessagingService::shared()->deliveryDelay(), SimulatedMediaService::shared()->deliveryDelay()));
        advance(0.2);
        ui().settle();
    }
    ScriptedLessonParticipant& join(const std::string& userId)
    {
        m_others.push_back(std::make_unique<ScriptedLessonParticipant>(userId, ScriptedLessonParticipant::Lesson::fromStoredAccess(),
            ScriptedLessonParticipant::RoomMessages::GroupCommands, [this] { settle(); }));
        m_others.back()->join();
        settle();
        return *m_others.back();
    }

    UIDriver& ui() { return *m_ui; }
    ZRVideoViewController& room() { return *m_controller->zrVideoVC(); }
    Window& roomWindow() { return *m_controller->window(); }
    ZRControlBar& bar() { return *room().videoView()->controlBar(); }
    std::shared_ptr<ZRVideoCanvas> tile(const std::string& userId) { return room().canvasFor(userId); }
    // The tile shown big: the topmost in the video area.
    std::shared_ptr<ZRVideoCanvas> bigTile()
    {
        const auto& tiles = room().videoView()->videoCanvasView()->subviews();
        return tiles.empty() ? nullptr : std::dynamic_pointer_cast<ZRVideoCanvas>(tiles.back());
    }
    ZRVideoOperationManager& state() { return *ZRVideoOperationManager::shareManager(); }
    void press(const std::shared_ptr<ZRBaseButton>& button)
    {
        ASSERT_FALSE(button->isHidden());
        ui().click(*button);
        ui().settle();
    }
    // Answers the question on `window` with its confirm button.
    void confirm(Window& window) { ASSERT_TRUE(ui().answerSheet(window, ModalResponse::FirstButton)); }
    // Presses the share button and confirms on `host`.
    void pressShare(Window& host)
    {
        press(bar().shareScreenBtn());
        confirm(host);
    }
    // No share, and the window of the lesson as it was (`lessonFrame`).
    void expectNoShare(const Rect& lessonFrame)
    {
        EXPECT_EQ(state().classStatusType(), 1);
        EXPECT_EQ(room().sharerID(), "");
        EXPECT_FALSE(bar().shareScreenBtn()->customStatus());
        EXPECT_EQ(roomWindow().frame(), lessonFrame);
        EXPECT_EQ(roomWindow().styleMask(), 15u);
    }
    // A tile's frame in the room's content view.
    Rect frameInRoom(const View& view) { return view.convertRectToView(view.bounds(), roomWindow().contentView().get()); }

    // Every visible window drawn where it lies on the screen, back to front,
    // into the folder named by ROOM_PNG_DIR (the test's own folder otherwise).
    void pictureOfScreen(const std::string& name)
    {
        const char* folder = std::getenv("ROOM_PNG_DIR");
        auto path = (folder ? std::filesystem::path(folder) : tempDir()) / name;
        PngCanvas canvas(static_cast<int>(kRoomScreen.width()), static_cast<int>(kRoomScreen.height()));
        ASSERT_TRUE(canvas.isValid());
        CairoPainter painter(canvas.context());
        painter.fillRect({ 0, 0, kRoomScreen.width(), kRoomScreen.height() }, Color::rgb255(24, 60, 90));
        painter.translate(0, kRoomScreen.height());
        painter.scale(1, -1);
        auto windows = Application::shared().orderedWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            auto& window = **it;
            if (window.frame().width() <= 0 || window.frame().height() <= 0)
                continue;
            PainterStateSaver saved(painter);
            painter.translate(window.frame().x(), window.frame().y());
            painter.clipToRect({ 0, 0, window.frame().width(), window.frame().height() });
            renderWindow(window, painter);
        }
        EXPECT_TRUE(canvas.writePng(path.string()));
    }

    // The presence reports the lesson service has received, as "target
    // action by reporter", sorted: they travel on the HTTP worker, in no
    // fixed order. Waits for `count` of them, then for every exchange already
    // started, so that a report more than expected is among them too.
    std::vector<std::string> presence(std::size_t count)
    {
        waitUntil([&] { return m_service->bodiesFor("Log/agoraLog").size() >= count; }, 5);
        BackgroundQueue::waitUntilEveryQueueIdle();
        std::vector<std::string> reports;
        for (const auto& body : m_service->bodiesFor("Log/agoraLog"))
            reports.push_back(body.value("target_uid", std::string("?")) + " " + body.value("action", std::string("?"))
                + " by " + body.value("upload_uid", std::string("?")));
        std::sort(reports.begin(), reports.end());
        return reports;
    }

    std::shared_ptr<ZRVideoWindowController> m_controller;
    std::vector<std::unique_ptr<ScriptedLessonParticipant>> m_others;

private:
    std::optional<UIDriver> m_ui;
    std::unique_ptr<lessonservice::LessonService> m_service;
};

TEST_F(OneToOneRoomTest, JoinPutsTheTeacherBigAndTheOwnVideoInChildWindowTwoAndTheSplitLayoutFollowsTheWindow)
{
    openAs("732110"); // the student
    EXPECT_EQ(roomWindow().title(), localized("WINDOW_TITLE_QUORIVALE"));
    ASSERT_EQ(room().videoCanvasDic().size(), 2u);
    EXPECT_EQ(state().onlineUsers(), std::vector<std::string> { "2110" });
    EXPECT_EQ(bigTile(), tile("2110")) << "alone, the own video is big";

    auto& teacher = join("2101");
    EXPECT_EQ(state().onlineUsers(), (std::vector<std::string> { "2110", "2101" }));
    EXPECT_EQ(bigTile(), tile("2101"));
    EXPECT_TRUE(SimulatedMediaService::shared()->pictureForView(tile("2101")->videoView().get()))
        << "the teacher's video is bound to the teacher's tile";
    auto two = room().childWindowTwo();
    EXPECT_EQ(two->canvas(), tile("2110"));
    EXPECT_EQ(two->parentWindow(), m_controller->window());
    const Rect& frame = roomWindow().frame();
    EXPECT_EQ(two->frame(), (Rect { frame.maxX() - 220, frame.maxY() - 165 - 22, 220, 165 }));
    pictureOfScreen("one-to-one-layout-1.png");

    // The split layout: the teacher on the left, the own video on the right,
    // each half of the content area; the child windows go away.
    Rect childTwoBefore = two->frame();
    press(bar().localLayoutBtn());
    EXPECT_EQ(state().windowDisplayLayout(), 2);
    Rect content = roomWindow().contentView()->bounds();
    EXPECT_EQ(frameInRoom(*tile("2101")).size, (Size { content.width() / 2, content.height() / 2 }));
    EXPECT_EQ(frameInRoom(*tile("2101")).x(), 0);
    EXPECT_EQ(frameInRoom(*tile("2110")).maxX(), content.width());
    EXPECT_FALSE(two->isVisible());
    pictureOfScreen("one-to-one-layout-2.png");

    roomWindow().setContentSize({ 1200, 800 });
    ui().settle();
    EXPECT_EQ(frameInRoom(*tile("2110")).size, (Size { 600, 400 })) << "laid out again for the new size";

    press(bar().localLayoutBtn());
    EXPECT_EQ(state().windowDisplayLayout(), 1);
    EXPECT_EQ(bigTile(), tile("2101"));
    EXPECT_EQ(two->canvas(), tile("2110"));
    EXPECT_EQ(two->frame(), childTwoBefore);
    EXPECT_TRUE(two->isVisible());

    // The teacher leaves: the own video is big again, alone.
    teacher.leave();
    settle();
    EXPECT_EQ(bigTile(), tile("2110"));
    EXPECT_EQ(two->frame(), Rect {});
}

TEST_F(OneToOneRoomTest, OwnShareShrinksTheRoomTakesAStrokeOnTheOverlayAndIsStoppedByTheSharer)
{
    openAs("732110");
    auto& teacher = join("2101");
    Rect lessonFrame = roomWindow().frame();

    press(bar().shareScreenBtn());
    confirm(roomWindow());
    advance(0.3);
    ui().settle();
    ASSERT_EQ(state().classStatusType(), 2);
    EXPECT_EQ(room().sharerID(), "2110");
    EXPECT_EQ(roomWindow().frame(), (Rect { 0, 0, 656, 56 }));
    EXPECT_EQ(roomWindow().level(), 1000);
    auto overlay = room().shareScreenWindow();
    Rect area { 0, 56, kRoomScreen.width() - 210, kRoomScreen.height() - 78 };
    EXPECT_EQ(overlay->frame(), area);
    EXPECT_TRUE(overlay->isVisible());
    // The overlay and the child windows hang on the strip, which moves alone.
    EXPECT_EQ(overlay->parentWindow().get(), &roomWindow());
    EXPECT_EQ(room().childWindowTwo()->parentWindow().get(), &roomWindow());
    // The own video stays in the strip; the teacher sits just right of the
    // shared area, placed after the room window moved (so not carried by it).
    EXPECT_EQ(bigTile(), tile("2110"));
    EXPECT_EQ(room().childWindowTwo()->canvas(), tile("2101"));
    EXPECT_EQ(room().childWindowTwo()->frame(), (Rect { area.maxX(), area.maxY() - 165, 220, 165 }));
    EXPECT_EQ(room().childWindowOne()->frame(), Rect {});
    settle();
    EXPECT_EQ(teacher.receivedActions().back(), "startShareScreen");

    // Another participant's later command does not make it the sharer.
    teacher.sendGroupCommand("userOnline");
    settle();
    EXPECT_EQ(room().sharerID(), "2110");
    EXPECT_EQ(QVAccount::getShareUserID(), "2110");
    EXPECT_FALSE(bar().isHidden()) << "the sharer always sees the bar";

    press(bar().baibanBtn());
    auto canvas = room().whiteboard().canvas();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->superview(), overlay->contentView());
    EXPECT_FALSE(overlay->ignoresMouseEvents());
    ui().drag({ 300, 400 }, { 600, 500 }, 6);
    ui().settle();
    EXPECT_EQ(canvas->pathArray().size(), 1u) << "one stroke on the overlay";
    advance(1.0 / 30); // the canvas presents its next frame
    pictureOfScreen("one-to-one-share.png");

    press(bar().shareScreenBtn());
    confirm(*overlay);
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_EQ(room().sharerID(), "");
    EXPECT_FALSE(room().whiteboard().canvas());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(roomWindow().frame(), lessonFrame);
    EXPECT_EQ(roomWindow().styleMask(), 15u);
    EXPECT_EQ(bigTile(), tile("2101"));
    EXPECT_EQ(room().childWindowTwo()->canvas(), tile("2110"));
    settle();
    EXPECT_EQ(teacher.receivedActions().back(), "stopShareScreen");
}

// The sharer drags the strip by its bar, or the desktop moves it (the user
// through a window manager, another program): the overlay and the teacher's
// tile stay where the share laid them out, the capture stays as it began,
// and the strip never stands over the shared frame. After the share the
// tile moves with the room window again.
TEST_F(OneToOneRoomTest, TheStripDraggedOrMovedByTheDesktopLeavesTheFrameTheTileAndTheCaptureWhereTheShareLaidThemOut)
{
    openAs("732110");
    join("2101");
    const Rect lessonFrame = roomWindow().frame();
    pressShare(roomWindow());
    advance(0.3);
    ui().settle();
    ASSERT_EQ(state().classStatusType(), 2);
    auto overlay = room().shareScreenWindow();
    const auto& tileWindow = room().childWindowTwo();
    ASSERT_EQ(roomWindow().frame(), (Rect { 0, 0, 656, 56 }));
    const Rect frame = overlay->frame();
    const Rect tileFrame = tileWindow->frame();
    ASSERT_GT(tileFrame.width(), 0);
    auto capture = [] {
        auto engine = std::dynamic_pointer_cast<SimulatedRtcEngine>(AgoraManager::shareInstance()->agoraKit());
        return engine ? engine->state().screenCapture : std::nullopt;
    };
    const auto captured = capture();
    ASSERT_TRUE(captured);

    // Grabbed left of the microphone button, the strip follows the pointer
    // for all but the first of five steps.
    auto dragStrip = [&](double dx, double dy) {
        const Point grab { roomWindow().frame().x() + 8, roomWindow().frame().y() + 28 };
        ui().drag(grab, { grab.x + dx * 5 / 4, grab.y + dy * 5 / 4 }, 5);
        // The pointer goes on to the shared screen.
        ui().moveTo(frame.center());
    };
    struct Case {
        const char* what;
        std::function<void()> disturb;
        Rect strip;
    };
    const Case cases[] = {
        { "dragged by its bar up into the frame", [&] { dragStrip(80, 240); }, { 80, 0, 656, 56 } },
        { "moved 100 right by the desktop", [&] { roomWindow().desktopDidPlace({ 180, 0, 656, 56 }); }, { 180, 0, 656, 56 } },
        { "moved and resized into the frame by the desktop",
            [&] { roomWindow().desktopDidPlace({ 200, 300, 1200, 400 }); }, { 200, 0, 656, 56 } },
        { "dragged by its bar along the screen's bottom", [&] { dragStrip(200, 0); }, { 400, 0, 656, 56 } },
    };
    for (const auto& [what, disturb, strip] : cases) {
        SCOPED_TRACE(what);
        disturb();
        ui().settle();
        EXPECT_EQ(roomWindow().frame(), strip);
        EXPECT_FALSE(roomWindow().frame().intersects(overlay->frame())) << "the strip stands in the shared frame";
        EXPECT_EQ(overlay->frame(), frame) << "the frame moved";
        EXPECT_EQ(tileWindow->frame(), tileFrame) << "the tile moved";
        EXPECT_EQ(capture(), captured);
    }

    pressShare(*overlay);
    ASSERT_EQ(state().classStatusType(), 1);
    EXPECT_EQ(roomWindow().frame(), lessonFrame);
    const Rect tileAfter = tileWindow->frame();
    roomWindow().setFrameOrigin({ lessonFrame.x() + 30, lessonFrame.y() - 20 });
    EXPECT_EQ(tileWindow->frame().origin, (Point { tileAfter.x() + 30, tileAfter.y() - 20 }))
        << "the tile no longer moves with the room window";
}

TEST_F(OneToOneRoomTest, RemoteShareIsShownInFullScreenAndEndsOnlyByItsSharerNotByAForgedStop)
{
    openAs("732203"); // the assistant
    auto& teacher = join("2201");
    EXPECT_EQ(bigTile(), tile("2201"));

    teacher.shareScreen({ 1280, 800 });
    settle();
    ASSERT_EQ(state().classStatusType(), 2);
    EXPECT_EQ(room().sharerID(), "2201");
    EXPECT_TRUE(roomWindow().isFullScreen());
    EXPECT_EQ(bigTile(), tile("2201"));

    // A student joins late and announces itself: the teacher stays the sharer.
    auto& student = join("2210");
    student.sendGroupCommand("userOnline");
    settle();
    EXPECT_EQ(room().sharerID(), "2201");
    EXPECT_EQ(bigTile(), tile("2201"));
    EXPECT_EQ(room().childWindowOne()->canvas(), tile("2210"));
    EXPECT_EQ(room().childWindowTwo()->canvas(), tile("2203"));
    pictureOfScreen("one-to-one-remote-share.png");

    // The student may not end the teacher's share.
    student.sendGroupCommand("stopShareScreen");
    settle();
    EXPECT_EQ(state().classStatusType(), 2);
    EXPECT_TRUE(roomWindow().isFullScreen());
    EXPECT_EQ(QVAccount::getShareUserID(), "2201");

    teacher.stopSharingScreen();
    settle();
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_FALSE(roomWindow().isFullScreen());
    EXPECT_EQ(roomWindow().styleMask(), 15u);
    // Someone joined during the share: placed afresh by the count, as the
    // assistant sees three: the teacher big, the student in one, itself in two.
    EXPECT_EQ(bigTile(), tile("2201"));
    EXPECT_EQ(room().childWindowOne()->canvas(), tile("2210"));
    EXPECT_EQ(room().childWindowTwo()->canvas(), tile("2203"));
    EXPECT_LE(room().childWindowTwo()->frame().maxY(), room().childWindowOne()->frame().y())
        << "child window two sits below child window one";
}

TEST_F(OneToOneRoomTest, TheClockLeavesTheLessonAndASecondLessonRunsOnTheSameWindow)
{
    openAs("732110");
    join("2101");
    auto observersInLesson = NotificationCenter::defaultCenter().observerCount();

    // The close button asks first; cancelling keeps the lesson.
    roomWindow().performClose();
    ui().settle();
    ASSERT_TRUE(roomWindow().attachedSheet());
    ASSERT_TRUE(ui().answerSheet(roomWindow(), ModalResponse::SecondButton));
    EXPECT_TRUE(roomWindow().isVisible());

    // Past the lesson and its overrun, the clock leaves without asking.
    advance(2700 + 600);
    ui().settle();
    EXPECT_FALSE(roomWindow().isVisible());
    EXPECT_FALSE(room().classClock());
    EXPECT_EQ(QVAccount::getToken(), "") << "the lesson's token is blanked";
    EXPECT_EQ(QVAccount::getUserID(), "");
    EXPECT_EQ(QVAccount::getMeetingID(), "");
    EXPECT_TRUE(room().videoCanvasDic().empty());
    EXPECT_LT(NotificationCenter::defaultCenter().observerCount(), observersInLesson) << "the room stopped listening";

    // The next lesson on the same window controller and window.
    takeAccess("732110");
    m_controller->windowDidLoad();
    m_controller->window()->makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(roomWindow().isVisible());
    EXPECT_EQ(roomWindow().styleMask(), 15u);
    ASSERT_EQ(room().videoCanvasDic().size(), 2u);
    EXPECT_EQ(state().onlineUsers(), (std::vector<std::string> { "2110", "2101" }));
    EXPECT_EQ(bigTile(), tile("2101"));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observersInLesson) << "each observer registered once";
    ASSERT_TRUE(room().classClock());
    EXPECT_TRUE(room().classClock()->isTicking());
}

TEST_F(OneToOneRoomTest, AStudentsClockShowsNeitherTheLastMinutesNorTheOverrun)
{
    openAs("732110");
    const auto look = [&] { return ButtonLook::of(*bar().timeTipsButton()); };
    const auto times = [&] { return room().classClock()->times(); };
    ASSERT_TRUE(room().classClock());
    advance(static_cast<double>(times().totalTime - times().warningTime - times().alreadyTime + 10));
    ASSERT_GT(times().alreadyTime, times().totalTime - times().warningTime) << "in the last minutes";
    EXPECT_EQ(look().color, ControlBarColors::clock());
    advance(static_cast<double>(times().warningTime + 10));
    ASSERT_GT(times().alreadyTime, times().totalTime) << "in the overrun";
    EXPECT_EQ(look().color, ControlBarColors::clock());
    EXPECT_NE(look().title.find(':'), std::string::npos) << "the time gone, not the minutes left: " << look().title;
}

TEST_F(OneToOneRoomTest, EveryArrivalAndDepartureIsReportedToTheLessonService)
{
    openAs("732110");
    auto& teacher = join("2101");
    teacher.leave();
    settle();
    EXPECT_EQ(presence(3), (std::vector<std::string> { "2101 enter by 2110", "2101 exit by 2110", "2110 enter by 2110" }));
}

TEST_F(OneToOneRoomTest, AShareStoppedWhileItsStartWaitsForTheCameraNeverStarts)
{
    openAs("732110");
    auto& teacher = join("2101");
    const Rect lessonFrame = roomWindow().frame();
    // With the camera off the start waits the longer while.
    press(bar().localVideoSwitch());
    settle();
    ASSERT_TRUE(state().localVideoClose());

    pressShare(roomWindow());
    EXPECT_FALSE(state().localVideoClose()) << "the camera goes on for the share";
    pressShare(roomWindow());
    advance(2);
    settle();
    expectNoShare(lessonFrame);
    EXPECT_TRUE(teacher.receivedActions().empty()) << "no stop of a share that never began";
    EXPECT_TRUE(state().localVideoClose()) << "the camera switched on for the share goes off again";
}

TEST_F(OneToOneRoomTest, ACaptureThatFailsToStartOrStopLeavesOneConsistentState)
{
    openAs("732110");
    auto& teacher = join("2101");
    const Rect lessonFrame = roomWindow().frame();
    auto& media = *SimulatedMediaService::shared();
    press(bar().localVideoSwitch());
    settle();
    ASSERT_TRUE(state().localVideoClose());

    media.setResultCode(SimulatedMediaService::Operation::StartScreenCapture, -1);
    pressShare(roomWindow());
    advance(2);
    settle();
    expectNoShare(lessonFrame);
    EXPECT_TRUE(state().localVideoClose()) << "the camera switched on for the share goes off again";
    EXPECT_TRUE(teacher.receivedActions().empty());

    media.setResultCode(SimulatedMediaService::Operation::StartScreenCapture, 0);
    media.setResultCode(SimulatedMediaService::Operation::StopScreenCapture, -1);
    pressShare(roomWindow());
    advance(2);
    settle();
    ASSERT_EQ(state().classStatusType(), 2);
    press(bar().baibanBtn());
    ASSERT_TRUE(room().whiteboard().canvas());
    pressShare(*room().shareScreenWindow());
    // The capture runs on: so does the share, with all that shows it.
    EXPECT_EQ(state().classStatusType(), 2);
    EXPECT_EQ(room().sharerID(), "2110");
    EXPECT_TRUE(bar().shareScreenBtn()->customStatus());
    EXPECT_TRUE(room().whiteboard().canvas()) << "the whiteboard stays open over the running share";
    EXPECT_EQ(roomWindow().frame(), (Rect { 0, 0, 656, 56 }));

    media.setResultCode(SimulatedMediaService::Operation::StopScreenCapture, 0);
    pressShare(*room().shareScreenWindow());
    expectNoShare(lessonFrame);
    EXPECT_FALSE(room().whiteboard().canvas());
}

TEST_F(OneToOneRoomTest, AParticipantWhoComesDuringTheShareIsToldOfIt)
{
    openAs("732201"); // the teacher
    auto& student = join("2210");
    pressShare(roomWindow());
    advance(0.3);
    settle();
    ASSERT_EQ(state().classStatusType(), 2);
    ASSERT_EQ(student.receivedActions(), std::vector<std::string> { "startShareScreen" });

    // Told to the group as soon as the newcomer's media arrives, which comes
    // before his messaging: the group hears it again.
    join("2203");
    EXPECT_EQ(student.receivedActions(), (std::vector<std::string> { "startShareScreen", "startShareScreen" }));
}

TEST_F(OneToOneRoomTest, AChildWindowsVideoButtonsSwitchThatParticipantsVideoAlone)
{
    openAs("732201"); // the teacher: the assistant sits in child window one
    auto& student = join("2210");
    auto& assistant = join("2203");
    const auto& one = room().childWindowOne();
    ASSERT_EQ(one->canvas(), tile("2203"));
    auto engine = SimulatedMediaService::shared()->engine();

    one->smallSelectedButton()->performClick();
    settle();
    EXPECT_TRUE(engine->state().mutedRemoteVideo.contains(assistant.mediaUid())) << "his video is no longer received";
    EXPECT_FALSE(engine->state().mutedRemoteVideo.contains(student.mediaUid()));
    EXPECT_TRUE(tile("2203")->localMuteRemoteVideoSream());
    EXPECT_FALSE(state().remoteVideoCloseAll()) << "the student's still comes";

    one->mediumSelectedButton()->performClick();
    settle();
    EXPECT_FALSE(engine->state().mutedRemoteVideo.contains(assistant.mediaUid()));
    EXPECT_FALSE(tile("2203")->localMuteRemoteVideoSream());
}

TEST_F(OneToOneRoomTest, AShareFromAnAccountThatMayNotShareIsIgnored)
{
    openAs("732203"); // the assistant
    auto& teacher = join("2201");
    auto& student = join("2210");
    // This student's account may not share.
    QVSecretKeyManager::shareManager()->userInfoDic().at("2210").screen_sharing = "0";

    student.shareScreen({ 1280, 800 });
    settle();
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_EQ(room().sharerID(), "");
    EXPECT_FALSE(roomWindow().isFullScreen());
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), "");

    teacher.shareScreen({ 1280, 800 });
    settle();
    EXPECT_EQ(state().classStatusType(), 2) << "the teacher's account may";
    EXPECT_EQ(room().sharerID(), "2201");
}

TEST_F(OneToOneRoomTest, AllRemoteVideoOffHoldsForAParticipantWhoJoinsLater)
{
    openAs("732201"); // the teacher
    join("2210");
    press(bar().shutRemoteVideoBtn());
    settle();
    ASSERT_TRUE(state().remoteVideoCloseAll());

    auto& assistant = join("2203");
    auto engine = SimulatedMediaService::shared()->engine();
    EXPECT_TRUE(engine->state().mutedRemoteVideo.contains(assistant.mediaUid())) << "his video is not received";
    ASSERT_TRUE(tile("2203"));
    EXPECT_TRUE(tile("2203")->localMuteRemoteVideoSream()) << "and his tile shows it off";
    EXPECT_TRUE(state().remoteVideoCloseAll());
}

TEST_F(OneToOneRoomTest, TheLessonsMessagingSessionEndsWithTheLesson)
{
    openAs("732110");
    auto& teacher = join("2101");
    ASSERT_TRUE(AgoraRtmManager::shareInstance()->loginRtmSuccess());

    press(bar().finishClassBtn());
    confirm(roomWindow());
    settle();
    ASSERT_FALSE(roomWindow().isVisible());

    // The old lesson's channel reaches nothing any more.
    teacher.sendRoomRecord("startShareScreen");
    settle();
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), "");
}

// Who is big and who sits in which child window in the first layout, by the
// local user's identity and the number online (lesson 9103: teacher 2201,
// assistant 2203, student 2210).
struct PlacementCase {
    const char* what;
    const char* code;
    std::vector<const char*> others; // joining in this order
    const char* big;
    const char* childOne; // "" for none
    const char* childTwo;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.what; }

class OneToOnePlacementTest : public OneToOneRoomTest, public ::testing::WithParamInterface<PlacementCase> { };

TEST_P(OneToOnePlacementTest, TheIdentitiesAndTheCountDecideThePlaces)
{
    const auto& c = GetParam();
    openAs(c.code);
    for (const char* other : c.others)
        join(other);
    auto shownIn = [](const std::shared_ptr<ZRChildWindow>& window) {
        auto canvas = window->canvas();
        return canvas && window->frame().width() > 0 ? canvas->userID() : std::string();
    };
    EXPECT_EQ(bigTile(), tile(c.big));
    EXPECT_EQ(shownIn(room().childWindowOne()), c.childOne);
    EXPECT_EQ(shownIn(room().childWindowTwo()), c.childTwo);
}

const PlacementCase kPlacements[] = {
    { "teacher with the student", "732201", { "2210" }, "2210", "", "2201" },
    { "teacher with both", "732201", { "2210", "2203" }, "2210", "2203", "2201" },
    { "assistant with the teacher", "732203", { "2201" }, "2201", "", "2203" },
    { "assistant with both", "732203", { "2201", "2210" }, "2201", "2210", "2203" },
    { "student with the teacher", "732210", { "2201" }, "2201", "", "2210" },
    { "student with both", "732210", { "2203", "2201" }, "2201", "2203", "2210" },
};

INSTANTIATE_TEST_SUITE_P(FirstLayout, OneToOnePlacementTest, ::testing::ValuesIn(kPlacements));

// Two others online while the own user is not yet counted among them: each
// identity still places them by its own row.
class OneToOneEarlyPlacementTest : public OneToOnePlacementTest { };

TEST_P(OneToOneEarlyPlacementTest, TwoOthersBeforeTheOwnUserTakeTheirRowsPlaces)
{
    const auto& c = GetParam();
    openAs(c.code);
    ASSERT_EQ(bigTile(), tile(c.childTwo)) << "alone, the own video is big";
    state().setOnlineUsers({ c.others.begin(), c.others.end() });
    room().onlineUserHaveTwo();
    ui().settle();
    auto shownIn = [](const std::shared_ptr<ZRChildWindow>& window) {
        auto canvas = window->canvas();
        return canvas && window->frame().width() > 0 ? canvas->userID() : std::string();
    };
    EXPECT_EQ(bigTile(), tile(c.big));
    EXPECT_EQ(shownIn(room().childWindowOne()), c.childOne);
}

// `childTwo` is the own user, here only to check the start.
const PlacementCase kEarlyPlacements[] = {
    { "teacher", "732201", { "2203", "2210" }, "2210", "2203", "2201" },
    { "assistant", "732203", { "2210", "2201" }, "2201", "2210", "2203" },
    { "student", "732210", { "2203", "2201" }, "2201", "2203", "2210" },
};

INSTANTIATE_TEST_SUITE_P(OwnUserNotYetOnline, OneToOneEarlyPlacementTest, ::testing::ValuesIn(kEarlyPlacements));

} // namespace
