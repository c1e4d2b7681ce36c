// End-to-end lessons of the small-class room: the room opened by its layout
// name, the other participants scripted through the simulated services.
#include "tests/rooms/small_class/SmallClassRoomFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/ControlBarColors.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "services/util/ZRTools.h"
#include "platform/ui/Screen.h"
#include "rooms/common/RoomLeaving.h"
#include "services/realtime/RoomMessageActions.h"
#include "services/realtime/RoomNotificationNames.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/support/ButtonLook.h"
#include "tests/rooms/support/ShareCameraCases.h"
#include "whiteboard/Brush/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

// Helpers into the room's views and the shared room state; each assumes openRoomAs has already
// run.
class SmallClassRoomTest : public SmallClassRoomFixture {
protected:
    std::shared_ptr<YBUserVideoStream> tile(const std::string& userId)
    {
        // Looks the user up in the state's stream table and casts to YBUserVideoStream; null when
        // the user has no entry or the entry is of another type, so callers can ASSERT on it.
        auto found = state().userStreamDic().find(userId);
        return found == state().userStreamDic().end() ? nullptr : std::dynamic_pointer_cast<YBUserVideoStream>(found->second);
    }
    // The room's existing video view, dereferenced without a check, so the room must still be
    // open.
    YBVideoView& root() { return *room().existingVideoView(); }
    YBControlBar& bar() { return *root().controlBar(); }
    YBUserBigAreaView& bigView() { return *root().userBigAreaView(); }
    // What the simulated service shows in `view`: "camera of 2001", "screen of 2013" or "nothing".
    static std::string pictureIn(const std::shared_ptr<View>& view)
    {
        // The picture the simulated media service holds for this view, if any; a tile whose video
        // is not received reads "nothing".
        auto picture = media().pictureForView(view.get());
        if (!picture)
            return "nothing";
        // Only a screen source reads as "screen"; every other source is reported as the camera,
        // e.g. uid 2014 sharing gives "screen of 2014".
        return std::string(picture->source == RtcVideoSource::Screen ? "screen" : "camera") + " of "
            + std::to_string(picture->uid);
    }
    // Bodies below the tests; each serves two tests, with grid choosing the grid layout over the
    // lecturer layout.
    void watchAShareThatSomebodyJoins(bool grid);
    void joinWhileAllRemoteVideoIsOff(bool grid);
    // Presses `button` in the bar and answers the confirmation it opens with OK.
    void pressAndConfirm(ZRBaseButton& button, Window& sheetHost)
    {
        // The settle lets the sheet attach before it is checked; the first button of the sheet is
        // taken as the OK answer.
        ui().click(button);
        settle();
        ASSERT_TRUE(sheetHost.attachedSheet()) << "a confirmation opens";
        ASSERT_TRUE(ui().answerSheet(sheetHost, ModalResponse::FirstButton));
        settle();
    }
};

TEST_F(SmallClassRoomTest, JoiningShowsTheTeacherBigAndTheOthersInTheStripAndReportsPresenceForLessonUsers)
{
    // Student 2010 is alone in the room at first.
    openRoomAs(kStudentCode);
    EXPECT_EQ(state().onlineUsers(), std::vector<std::string> { "2010" });
    EXPECT_EQ(bigView().userId(), "2010") << "alone, the local user is big";
    EXPECT_TRUE(root().userAreaView()->isHidden()) << "no strip for one user";

    // The student joins before the teacher, yet the teacher takes the big view once he arrives.
    auto& student = join("2011");
    join("2001");
    EXPECT_EQ(state().onlineUsers(), (std::vector<std::string> { "2001", "2010", "2011" }));
    EXPECT_EQ(bigView().userId(), "2001");
    EXPECT_EQ(root().userAreaView()->userBigID(), "2001");
    ASSERT_TRUE(tile("2001"));
    // The big view shows the teacher's own tile canvas, the same pointer, not a second canvas.
    EXPECT_EQ(bigView().tempCanvas(), tile("2001")->userCanvas()) << "the teacher's video is shown large";
    EXPECT_EQ(pictureIn(bigView().tempCanvas()), "camera of 2001");
    EXPECT_EQ(pictureIn(tile("2011")->userCanvas()), "camera of 2011");
    EXPECT_FALSE(root().userAreaView()->isHidden());
    EXPECT_EQ(tile("2011")->superview(), root().userAreaView()->videoStreamView());
    EXPECT_EQ(bigView().nameLabel()->text(), "Teacher Wen");

    // Somebody outside the lesson's user table in the media channel gets a
    // tile, but no presence is reported for him.
    auto& guest = join("9999");
    EXPECT_TRUE(tile("9999"));
    // Waiting for three reports and then for idle queues means a fourth report, say one for the
    // guest, would already be in and fail the comparison.
    auto reports = presenceOnceThereAre(3);
    EXPECT_EQ(reports, (std::vector<std::string> { "2001 enter", "2010 enter", "2011 enter" }));
    // Nor when he leaves; a participant's leaving is reported.
    guest.leave();
    student.leave();
    settle();
    // Four reports now: the guest's leaving adds none, 2011's adds "2011 exit", which sorts after
    // "2011 enter".
    reports = presenceOnceThereAre(4);
    EXPECT_EQ(reports, (std::vector<std::string> { "2001 enter", "2010 enter", "2011 enter", "2011 exit" }));

    auto picture = picturePath("small-class-room.png");
    ASSERT_TRUE(renderWindowToPng(window(), picture));
}

TEST_F(SmallClassRoomTest, TeachersMuteAllReachesTheLatecomerAloneAndHoldsTheStudentsMicrophone)
{
    // Teacher 2001 is local here, so the bar offers mute-all.
    openRoomAs(kTeacherCode);
    auto& early = join("2011");
    ASSERT_FALSE(bar().allMuteBtn()->isHidden()) << "a teacher's bar has mute-all";
    ui().click(*bar().allMuteBtn());
    settle();
    EXPECT_TRUE(bar().allMuteBtn()->customStatus());
    // The account stores the teacher's id as the one holding the mute-all.
    EXPECT_EQ(QVAccount::getMuteAllUserID(), "2001");
    EXPECT_EQ(early.receivedActions(), std::vector<std::string> { "audioMuteAll" });

    auto& late = join("2012");
    // A latecomer announcing himself with userOnline while mute-all is on gets audioMuteAll sent
    // to him alone.
    late.sendGroupCommand("userOnline");
    settle();
    auto muteAlls = [](const testsupport::ScriptedLessonParticipant& participant) {
        auto actions = participant.receivedActions();
        return std::count(actions.begin(), actions.end(), std::string("audioMuteAll"));
    };
    EXPECT_EQ(late.receivedActions(), std::vector<std::string> { "audioMuteAll" }) << "the newcomer is muted too";
    EXPECT_EQ(muteAlls(early), 1) << "and nobody else again";
    // An arrival that names nobody is answered nowhere.
    RoomMessageActions::postUserOnline("");
    advance(1.5);
    settle();
    EXPECT_EQ(muteAlls(early), 1);
    EXPECT_EQ(muteAlls(late), 1);

    // Unmute-all clears the button's status and reaches the latecomer as audioUnmuteAll.
    ui().click(*bar().allUnmuteBtn());
    settle();
    EXPECT_FALSE(bar().allMuteBtn()->customStatus());
    EXPECT_EQ(late.receivedActions().back(), "audioUnmuteAll");

    // A press on one student's microphone in his tile reaches him alone.
    const auto earlyHeard = early.receivedActions().size();
    ui().click(*tile("2012")->voiceButton());
    settle();
    EXPECT_EQ(late.receivedActions().back(), "audioMuteAll");
    EXPECT_EQ(early.receivedActions().size(), earlyHeard) << "to him alone";
}

TEST_F(SmallClassRoomTest, AStudentRepeatingHisArrivalIsToldOfTheMuteAllAtMostOnceASecond)
{
    openRoomAs(kTeacherCode);
    auto& chatty = join("2011");
    ui().click(*bar().allMuteBtn());
    settle();
    ASSERT_TRUE(bar().allMuteBtn()->customStatus());
    auto muteAlls = [&] {
        auto actions = chatty.receivedActions();
        return std::count(actions.begin(), actions.end(), std::string("audioMuteAll"));
    };
    // Baseline: the mute-alls already received from pressing the button.
    const auto before = muteAlls();

    // 150 announcements a second for two seconds.
    for (int step = 0; step < 300; ++step) {
        chatty.sendGroupCommand("userOnline");
        advance(1.0 / 150);
    }
    settle();
    const auto answers = muteAlls() - before;
    // Answering at most once a second gives two answers over two seconds, and one answer held for
    // the end of the last second may make three; the bounds allow both.
    EXPECT_GE(answers, 2);
    EXPECT_LE(answers, 3) << "one a second, and one kept for the last second's end";
}

TEST_F(SmallClassRoomTest, StudentsMicrophoneIsHeldByTheMuteAllUntilLiftedOrTheTeacherLeaves)
{
    openRoomAs(kStudentCode);
    auto& teacher = join("2001");
    // The bar's microphone button; customStatus true means open, as asserted next.
    auto microphone = bar().buttonMute();
    ASSERT_TRUE(microphone->customStatus()) << "open at the start";

    teacher.sendGroupCommand("audioMuteAll");
    settle();
    EXPECT_FALSE(microphone->customStatus());
    EXPECT_FALSE(microphone->customEnable());
    // remoteMuteMsgStatus marks the hold placed by the teacher's mute-all.
    EXPECT_TRUE(room().remoteMuteMsgStatus());
    // The handler is called directly, so it is the handler itself that is shown to ignore the
    // press while held.
    room().muteEvent(*microphone);
    settle();
    EXPECT_FALSE(microphone->customStatus()) << "a press does nothing while held";

    teacher.sendGroupCommand("audioUnmuteAll");
    settle();
    EXPECT_TRUE(microphone->customStatus());
    EXPECT_TRUE(microphone->customEnable());

    // Muted again, so that it is the teacher's leaving, not an unmute, that lifts the hold below.
    teacher.sendGroupCommand("audioMuteAll");
    settle();
    teacher.leave();
    settle();
    EXPECT_FALSE(room().remoteMuteMsgStatus()) << "the teacher's leaving lifts the hold";
    EXPECT_TRUE(microphone->customStatus());
}

TEST_F(SmallClassRoomTest, RefusedMicrophoneChangeLeavesTheButtonUsable)
{
    openRoomAs(kStudentCode);
    auto microphone = bar().buttonMute();
    // The simulated service answers -1 to the mute call, so the engine refuses the change.
    media().setResultCode(SimulatedMediaService::Operation::MuteLocalAudioStream, -1);
    ui().click(*microphone);
    settle();
    EXPECT_TRUE(microphone->customStatus()) << "still open";
    // A refusal must not leave the button ignoring clicks, or the retry below could not reach it.
    EXPECT_FALSE(microphone->ignoresClick());

    media().setResultCode(SimulatedMediaService::Operation::MuteLocalAudioStream, 0);
    ui().click(*microphone);
    settle();
    EXPECT_FALSE(microphone->customStatus()) << "the next press mutes";
    // After a successful mute the local tile 2010 shows its audio muted.
    EXPECT_TRUE(tile("2010")->isMuteAudio());
}

TEST_F(SmallClassRoomTest, AudioMenuListsMicrophonesThenSpeakersAndSwitchesOnlyToAnotherDevice)
{
    openRoomAs(kStudentCode);
    // Two microphones and one speaker set after the room opens, before the selector is pressed.
    media().setDevices(RtcDeviceType::AudioRecording,
        { { RtcDeviceType::AudioRecording, "mic-1", "Desk microphone" }, { RtcDeviceType::AudioRecording, "mic-2", "Headset microphone" } });
    media().setDevices(RtcDeviceType::AudioPlayout, { { RtcDeviceType::AudioPlayout, "out-1", "Speakers" } });
    auto& shown = ui().system().shownMenus();
    const auto before = shown.size();
    // deviceMenus supplies the section titles expected in the menu.
    auto menus = room().deviceMenus();

    // The UI driver picks this title in the next menu shown.
    ui().chooseInNextMenu("Headset microphone");
    ui().click(*bar().localMicSelector());
    // The menu appears only once both device lists have answered, so the wait polls the count of
    // shown menus for up to five seconds.
    ASSERT_TRUE(waitUntil([&] { return shown.size() > before; }, 5)) << "shown once both lists answered";
    settle();
    EXPECT_EQ(shown.size(), before + 1) << "one menu for the two lists";
    // Microphones first under their title, a "-" separator, then the playout devices under the
    // recording title.
    EXPECT_EQ(shown.back().titles, (std::vector<std::string> { menus->micphoneTitle(), "Desk microphone",
                                       "Headset microphone", "-", menus->recordingTitle(), "Speakers" }));
    ASSERT_TRUE(AgoraManager::shareInstance()->currentAudioRecordingInfo());
    EXPECT_EQ(AgoraManager::shareInstance()->currentAudioRecordingInfo()->deviceId, "mic-2");
    EXPECT_EQ(media().currentDevice(RtcDeviceType::AudioRecording)->deviceId, "mic-2");

    // The device in use again changes nothing.
    const auto calls = media().engine()->calls().size();
    ui().chooseInNextMenu("Headset microphone");
    ui().click(*bar().localMicSelector());
    ASSERT_TRUE(waitUntil([&] { return shown.size() > before + 1; }, 5));
    settle();
    auto later = media().engine()->calls();
    // No engine call starting with setDevice may follow picking the device already in use.
    EXPECT_EQ(std::count_if(later.begin() + static_cast<std::ptrdiff_t>(calls), later.end(),
                  [](const std::string& call) { return call.starts_with("setDevice"); }),
        0);
}

TEST_F(SmallClassRoomTest, SharingShrinksTheRoomToAStripAndTheWhiteboardDrawsOnTheOverlay)
{
    openRoomAs(kTeacherCode);
    auto& student = join("2011");
    const auto frameBefore = window().frame();

    // After the confirmation, 0.25 s of simulated time before the share's state is checked.
    pressAndConfirm(*bar().shareScreenBtn(), window());
    advance(0.25);
    settle();
    EXPECT_EQ(state().classStatusType(), 2);
    EXPECT_EQ(QVAccount::getShareUserID(), "2001");
    // While sharing, the main window shrinks to a 656 x 56 strip placed at the origin of the first
    // screen's visible frame.
    EXPECT_EQ(window().frame(), (Rect { ZRTools::getFirstScreen()->visibleFrame().origin, Size { 656, 56 } }));
    auto overlay = room().existingShareScreenWindow();
    auto column = room().existingListWindow();
    ASSERT_TRUE(overlay && column);
    // Both the overlay and the tile column are child windows of the room window.
    const auto& children = window().childWindows();
    EXPECT_NE(std::find(children.begin(), children.end(), overlay), children.end());
    EXPECT_NE(std::find(children.begin(), children.end(), column), children.end());
    EXPECT_EQ(tile("2011")->superview(), column->videoCanvasView()) << "the tiles live in the column";
    // The student is told exactly once, with startShareScreen.
    EXPECT_EQ(student.receivedActions(), std::vector<std::string> { "startShareScreen" });

    ui().click(*bar().baibanBtn());
    settle();
    auto canvas = room().baiBanCanvas();
    ASSERT_TRUE(canvas);
    // The whiteboard canvas lives in the overlay, which must take mouse events so the drag below
    // can draw.
    EXPECT_EQ(canvas->window(), overlay);
    EXPECT_FALSE(overlay->ignoresMouseEvents());
    // A throwaway button is passed as the sender of brushClick, which opens the size pop-up.
    ZRBaseButton dummy;
    room().brushClick(dummy);
    EXPECT_TRUE(room().whiteboard().sizePopUpShown());
    auto area = overlay->frame();
    // A drag from (200, 300) to (500, 420) within the overlay's frame, in six steps, must add
    // exactly one element to the canvas data.
    ui().drag({ area.x() + 200, area.y() + 300 }, { area.x() + 500, area.y() + 420 }, 6);
    settle();
    EXPECT_EQ(canvas->data()->elements().size(), 1u) << "one stroke";
    EXPECT_FALSE(room().whiteboard().sizePopUpShown()) << "drawing closes the pop-ups";
    ASSERT_TRUE(renderWindowToPng(*overlay, picturePath("small-class-share-overlay.png")));

    // Finishing while sharing stops the share instead.
    pressAndConfirm(*bar().finishClassBtn(), *overlay);
    // The stop undoes everything the share set up: status 1, whiteboard closed, frame restored,
    // child windows gone, student told, stored sharer blank.
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_FALSE(room().baiBanCanvas()) << "the whiteboard closes with the share";
    EXPECT_EQ(window().frame(), frameBefore);
    EXPECT_TRUE(window().childWindows().empty());
    EXPECT_EQ(student.receivedActions().back(), "stopShareScreen");
    EXPECT_EQ(QVAccount::getShareUserID(), "");
    // The room still runs rather than leaving.
    EXPECT_TRUE(room().leaving().isRunning());
}

TEST_F(SmallClassRoomTest, AParticipantWhoComesDuringTheShareIsToldOfIt)
{
    openRoomAs(kTeacherCode);
    join("2011");
    pressAndConfirm(*bar().shareScreenBtn(), window());
    advance(0.25);
    settle();
    ASSERT_EQ(state().classStatusType(), 2);

    auto& late = join("2012");
    // While the share runs, a latecomer's userOnline is answered with startShareScreen.
    late.sendGroupCommand("userOnline");
    settle();
    EXPECT_EQ(late.receivedActions(), std::vector<std::string> { "startShareScreen" });
}

TEST_F(SmallClassRoomTest, ShareStoppedWhileItsStartWaitsNeverStarts)
{
    openRoomAs(kTeacherCode);
    auto& student = join("2011");
    const auto frameBefore = window().frame();
    // With the camera off the capture waits for it to warm up.
    ui().click(*bar().localVideoSwitch());
    settle();
    ASSERT_TRUE(state().localVideoClose());

    // The first confirmation turns the camera on and starts a share that waits for it; the second
    // press stops it before the 2 s below let that share start.
    pressAndConfirm(*bar().shareScreenBtn(), window());
    EXPECT_FALSE(state().localVideoClose()) << "the camera goes on for the share";
    pressAndConfirm(*bar().shareScreenBtn(), window());
    advance(2);
    settle();
    // Nothing of the share remains afterwards, and the camera turned on for it is off again.
    EXPECT_NE(state().classStatusType(), 2);
    EXPECT_FALSE(QVAccount::getShareUserID().value_or("").size());
    EXPECT_EQ(window().frame(), frameBefore);
    EXPECT_EQ(student.receivedActions(), std::vector<std::string> {});
    EXPECT_FALSE(bar().shareScreenBtn()->customStatus());
    EXPECT_TRUE(state().localVideoClose()) << "the camera switched on for the share goes off again";
}

TEST_F(SmallClassRoomTest, TheCameraIsAsBeforeTheShareWhenTheShareEnds)
{
    using testsupport::sharecamera::ShareEnd;
    openRoomAs(kTeacherCode);
    auto& student = join("2011");
    // The cases run one after another in the same room, so each first brings the camera to its
    // cameraOffBefore.
    for (const auto& c : testsupport::sharecamera::kCases) {
        SCOPED_TRACE(c.what);
        if (state().localVideoClose() != c.cameraOffBefore) {
            ui().click(*bar().localVideoSwitch());
            settle();
        }
        ASSERT_EQ(state().localVideoClose(), c.cameraOffBefore);
        pressAndConfirm(*bar().shareScreenBtn(), window());
        // Two seconds, enough for a capture that waits on the camera to start.
        advance(2);
        settle();
        ASSERT_EQ(state().classStatusType(), 2);
        EXPECT_FALSE(state().localVideoClose()) << "the camera is on during the share";

        auto overlay = room().existingShareScreenWindow();
        ASSERT_TRUE(overlay);
        // While sharing, the stop's confirmation opens on the overlay: the share button's handler
        // is called directly and answered there, and finish-class is confirmed there too.
        if (c.end == ShareEnd::ShareButton) {
            room().shareScreenEvent(*bar().shareScreenBtn());
            ASSERT_TRUE(ui().answerSheet(*overlay, ModalResponse::FirstButton));
            settle();
        } else {
            pressAndConfirm(*bar().finishClassBtn(), *overlay);
        }
        ASSERT_EQ(state().classStatusType(), 1);
        EXPECT_EQ(student.receivedActions().back(), "stopShareScreen");
        EXPECT_EQ(state().localVideoClose(), c.cameraOffBefore);
        // Either way the room keeps running for the next case.
        EXPECT_TRUE(room().leaving().isRunning());
    }
}

TEST_F(SmallClassRoomTest, ViewerReceivesTheShareOfASharerWhoseTileWasPagedOffTheStrip)
{
    openRoomAs(kStudentCode);
    // The viewer watches in full screen already, so the share changes no size.
    window().toggleFullScreen();
    settle();
    // The share must change no window size because the viewer is in full screen already.
    ASSERT_TRUE(state().currentEnterFullScreen());
    for (const char* student : { "2011", "2012", "2013" })
        join(student);
    auto& sharer = join("2014");
    EXPECT_EQ(pictureIn(tile("2014")->userCanvas()), "camera of 2014");
    // The teacher, the assistant and a guest go before 2014 in the strip,
    // whose first page then holds six tiles: 2014's is paged off and its
    // video no longer received.
    for (const char* later : { "2001", "2003", "9991" })
        join(later);
    // displayStatus false marks 2014's tile as paged off the strip.
    ASSERT_FALSE(tile("2014")->displayStatus());
    EXPECT_EQ(pictureIn(tile("2014")->userCanvas()), "nothing");

    // The share is received all the same: the remote share view holds exactly 2014's canvas,
    // showing his screen.
    sharer.shareScreen({ 1440, 900 });
    settle();
    EXPECT_EQ(state().classStatusType(), 2);
    const auto& shown = root().remoteShareView()->subviews();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), tile("2014")->userCanvas());
    EXPECT_EQ(pictureIn(shown.front()), "screen of 2014");
    ASSERT_TRUE(renderWindowToPng(window(), picturePath("small-class-viewer-share.png")));

    // Leaving full screen at the share's end happens although full screen was on before the share;
    // 2014's canvas goes back into his own tile.
    sharer.stopSharingScreen();
    settle();
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_FALSE(window().isFullScreen()) << "the share's end leaves full screen all the same";
    EXPECT_EQ(tile("2014")->userCanvas()->superview(), tile("2014"));
}

// A viewer of 2014's share among seven users; somebody joins during the
// share, which then ends.
void SmallClassRoomTest::watchAShareThatSomebodyJoins(bool grid)
{
    // Local student 2010 with the teacher, the assistant and three students; 2014 joins last and
    // shares.
    openRoomAs(kStudentCode);
    for (const char* other : { "2001", "2003", "2011", "2012", "2013" })
        join(other);
    if (grid) {
        // The layout button is expected to switch ybType to 2 for the grid.
        ui().click(*bar().localLayoutBtn());
        settle();
        ASSERT_EQ(state().ybType(), 2);
    }
    auto& sharer = join("2014");
    sharer.shareScreen({ 1440, 900 });
    settle();
    ASSERT_EQ(state().classStatusType(), 2);

    // Guest 9991 joins while the share runs.
    join("9991");
    const auto& shown = root().remoteShareView()->subviews();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(pictureIn(shown.front()), "screen of 2014") << "the sharer is still received";

    sharer.stopSharingScreen();
    settle();
    ASSERT_EQ(state().classStatusType(), 1);
    // Where the tiles belong after the share: the show-all view in the grid, the strip's stream
    // view otherwise.
    const auto& home = grid ? root().showAllView() : root().userAreaView()->videoStreamView();
    std::size_t shownTiles = 0;
    // Every online user's tile must be back in that view; hidden tiles skip the frame checks, yet
    // at least two tiles must be shown.
    for (const auto& id : state().onlineUsers()) {
        EXPECT_EQ(tile(id)->superview(), home) << id << " is back in the room's own view";
        if (tile(id)->isHidden())
            continue;
        // Laid out again: every tile shown has its own place within the view.
        ++shownTiles;
        const auto frame = tile(id)->frame();
        EXPECT_GT(frame.width(), 0) << id;
        EXPECT_GT(frame.height(), 0) << id;
        EXPECT_LE(frame.maxX(), home->bounds().width()) << id << " lies within the view";
        EXPECT_LE(frame.maxY(), home->bounds().height()) << id << " lies within the view";
    }
    EXPECT_GT(shownTiles, 1u);
}

TEST_F(SmallClassRoomTest, ANewcomerDuringARemoteShareLeavesTheViewersShareAndStripWholeInTheGrid)
{
    watchAShareThatSomebodyJoins(true);
}

TEST_F(SmallClassRoomTest, ANewcomerDuringARemoteShareLeavesTheViewersShareAndStripWholeInTheLecturerLayout)
{
    watchAShareThatSomebodyJoins(false);
}

TEST_F(SmallClassRoomTest, TheOwnCameraStaysOffInTheBigViewWhenSomebodyArrives)
{
    openRoomAs(kTeacherCode);
    join("2011");
    ASSERT_EQ(bigView().userId(), "2001");
    // The teacher turns off his own camera while he is shown big.
    ui().click(*bar().localVideoSwitch());
    settle();
    ASSERT_TRUE(state().localVideoClose());
    ASSERT_EQ(bigView().videoStatusType(), VideoStatusType::VideoOff);

    // A further arrival must not bring the big view or the teacher's tile back to video on.
    join("2012");
    EXPECT_EQ(bigView().userId(), "2001");
    EXPECT_EQ(bigView().videoStatusType(), VideoStatusType::VideoOff);
    EXPECT_EQ(tile("2001")->videoStatusType(), VideoStatusType::VideoOff);
}

// All remote video switched off in the lecturer layout or the grid, then
// somebody joins.
void SmallClassRoomTest::joinWhileAllRemoteVideoIsOff(bool grid)
{
    openRoomAs(kTeacherCode);
    join("2011");
    if (grid) {
        ui().click(*bar().localLayoutBtn());
        settle();
        ASSERT_EQ(state().ybType(), 2);
    }
    // The button switches off all remote video, which the state records in remoteVideoCloseAll.
    ui().click(*bar().shutRemoteVideoBtn());
    settle();
    ASSERT_TRUE(state().remoteVideoCloseAll());

    join("2012");
    ASSERT_TRUE(tile("2012"));
    // The newcomer's video is not received and his tile shows it off, like the earlier student's.
    EXPECT_EQ(pictureIn(tile("2012")->userCanvas()), "nothing") << "his video is not received";
    EXPECT_EQ(tile("2012")->videoStatusType(), VideoStatusType::VideoOff) << "and his tile shows it off";
    EXPECT_EQ(tile("2011")->videoStatusType(), VideoStatusType::VideoOff);
}

TEST_F(SmallClassRoomTest, AllRemoteVideoOffHoldsForAParticipantWhoJoinsLaterInTheLecturerLayout)
{
    joinWhileAllRemoteVideoIsOff(false);
}

TEST_F(SmallClassRoomTest, AllRemoteVideoOffHoldsForAParticipantWhoJoinsLaterInTheGrid)
{
    joinWhileAllRemoteVideoIsOff(true);
}

TEST_F(SmallClassRoomTest, AStudentsClockShowsNeitherTheLastMinutesNorTheOverrun)
{
    openRoomAs(kStudentCode);
    const auto look = [&] { return ButtonLook::of(*bar().timeTipsButton()); };
    // Runs to 10 s past the start of the warning window; with, say, total 2700, warning 300 and 60
    // gone, that is 2700 - 300 - 60 + 10 = 2350 s, leaving 2410 s gone, past 2400.
    advance(static_cast<double>(room().totalTime() - room().warningTime() - room().alreadyTime() + 10));
    ASSERT_GT(room().alreadyTime(), room().totalTime() - room().warningTime()) << "in the last minutes";
    // A student's clock keeps the plain clock colour in the last minutes and again in the overrun.
    EXPECT_EQ(look().color, ControlBarColors::clock());
    advance(static_cast<double>(room().warningTime() + 10));
    ASSERT_GT(room().alreadyTime(), room().totalTime()) << "in the overrun";
    EXPECT_EQ(look().color, ControlBarColors::clock());
    // A colon in the title is taken as the time gone rather than the minutes left.
    EXPECT_NE(look().title.find(':'), std::string::npos) << "the time gone, not the minutes left: " << look().title;
}

TEST_F(SmallClassRoomTest, TheBigViewFollowsTheCameraOfTheParticipantShownBig)
{
    openRoomAs(kStudentCode);
    auto& teacher = join("2001");
    join("2011");
    ASSERT_EQ(bigView().userId(), "2001");
    // Video counts as shown when the canvas and all its ancestors are visible and the camera-off
    // image is hidden.
    auto videoShown = [&] { return !bigView().tempCanvas()->isHiddenOrHasHiddenAncestor() && bigView().imageViewEnter()->isHidden(); };
    ASSERT_TRUE(videoShown());
    // Camera off, then on again; each time the big view's remoteVideoStatus and its shown video
    // follow the teacher.
    for (const bool off : { true, false }) {
        teacher.muteCamera(off);
        settle();
        EXPECT_EQ(bigView().remoteVideoStatus(), off);
        EXPECT_EQ(videoShown(), !off) << (off ? "the camera-off sign in place of the video" : "the video again");
    }
}

TEST_F(SmallClassRoomTest, ACaptureThatFailsToStartOrStopLeavesOneConsistentState)
{
    openRoomAs(kTeacherCode);
    auto& student = join("2011");
    const auto frameBefore = window().frame();
    // The simulated start of capture answers -1, so the share fails to start.
    media().setResultCode(SimulatedMediaService::Operation::StartScreenCapture, -1);
    pressAndConfirm(*bar().shareScreenBtn(), window());
    advance(0.25);
    settle();
    // A failed start leaves no trace: status 1, no stored sharer, button off, frame unchanged, no
    // share windows, the student told nothing.
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), "");
    EXPECT_FALSE(bar().shareScreenBtn()->customStatus());
    EXPECT_EQ(window().frame(), frameBefore);
    EXPECT_TRUE(window().childWindows().empty()) << "the share windows are taken away";
    EXPECT_TRUE(student.receivedActions().empty());

    // The start now succeeds but the stop fails.
    media().setResultCode(SimulatedMediaService::Operation::StartScreenCapture, 0);
    media().setResultCode(SimulatedMediaService::Operation::StopScreenCapture, -1);
    // Pressed straight away: the strip is no place for the pointer.
    room().shareScreenEvent(*bar().shareScreenBtn());
    ASSERT_TRUE(ui().answerSheet(window(), ModalResponse::FirstButton));
    advance(0.25);
    settle();
    ASSERT_EQ(state().classStatusType(), 2);
    // The whiteboard is opened through its handler, so the test can show it stays open over a
    // share whose stop failed.
    room().baiBanEvent(*bar().baibanBtn());
    ASSERT_TRUE(room().baiBanCanvas());
    // The share button's handler opens its confirmation on the overlay, where it is answered with
    // OK.
    auto stop = [&] {
        room().shareScreenEvent(*bar().shareScreenBtn());
        ASSERT_TRUE(ui().answerSheet(*room().existingShareScreenWindow(), ModalResponse::FirstButton));
        settle();
    };
    stop();
    // The capture runs on: so does the share, with all that shows it.
    EXPECT_EQ(state().classStatusType(), 2);
    EXPECT_EQ(QVAccount::getShareUserID(), "2001");
    EXPECT_TRUE(bar().shareScreenBtn()->customStatus());
    EXPECT_TRUE(room().baiBanCanvas()) << "the whiteboard stays open over the running share";
    // Only the size is checked: the strip stays 656 x 56.
    EXPECT_EQ(window().frame().size, (Size { 656, 56 }));

    // Once the stop succeeds, the second stop ends the share, and the student has heard one start
    // and one stop.
    media().setResultCode(SimulatedMediaService::Operation::StopScreenCapture, 0);
    stop();
    EXPECT_EQ(state().classStatusType(), 1);
    EXPECT_FALSE(room().baiBanCanvas());
    EXPECT_EQ(window().frame(), frameBefore);
    EXPECT_EQ(student.receivedActions(), (std::vector<std::string> { "startShareScreen", "stopShareScreen" }));
}

TEST_F(SmallClassRoomTest, ClassClockClosesTheRoomOnceTheOverrunHasRunOut)
{
    openRoomAs(kStudentCode);
    // Observer count during the lesson, compared after leaving to show the room removed its
    // observers.
    const auto observersInLesson = NotificationCenter::defaultCenter().observerCount();
    // Seconds until the overrun runs out: total plus delay minus the time already gone.
    const auto left = room().totalTime() + room().delayTime() - room().alreadyTime();
    ASSERT_GT(left, 0);
    // Two seconds before that point the room is still shown and running; three more carry it past.
    advance(static_cast<double>(left - 2));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(room().leaving().isRunning());
    advance(3);
    settle();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(room().leaving().phase(), RoomLeaving::Phase::Left);
    EXPECT_FALSE(room().existingVideoView());
    EXPECT_FALSE(room().hasClock());
    // After leaving, the stored user id is unset or blank.
    EXPECT_FALSE(QVAccount::getUserID().has_value() && !QVAccount::getUserID()->empty()) << "the stored values are blank";
    EXPECT_FALSE(room().listensToSystemVolume());
    EXPECT_LT(NotificationCenter::defaultCenter().observerCount(), observersInLesson) << "the room stopped listening";
    // The engine is either gone or destroyed.
    EXPECT_TRUE(media().engine() == nullptr || media().engine()->isDestroyed());
    // Waits for two presence reports; 2010's exit must be among them.
    auto reports = presenceOnceThereAre(2);
    EXPECT_NE(std::find(reports.begin(), reports.end(), "2010 exit"), reports.end());
}

TEST_F(SmallClassRoomTest, LeavingWhileSharingTellsTheOthersFirstAndEmptiesTheColumn)
{
    openRoomAs(kTeacherCode);
    auto& student = join("2011");
    pressAndConfirm(*bar().shareScreenBtn(), window());
    advance(0.25);
    settle();
    auto overlay = room().existingShareScreenWindow();
    auto column = room().existingListWindow();
    ASSERT_TRUE(overlay && column);
    // The column has tiles before leaving, so the emptiness checked at the end is the leaving's
    // doing.
    ASSERT_FALSE(column->videoCanvasView()->subviews().empty());

    // Closing the room window while sharing asks on the overlay; OK hides the room, tells the
    // student stopShareScreen, and detaches, hides and empties the column.
    window().performClose();
    settle();
    ASSERT_TRUE(overlay->attachedSheet()) << "the sharer is asked on the overlay";
    ASSERT_TRUE(ui().answerSheet(*overlay, ModalResponse::FirstButton));
    settle();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(student.receivedActions().back(), "stopShareScreen");
    EXPECT_FALSE(column->isVisible());
    EXPECT_FALSE(column->parentWindow());
    EXPECT_TRUE(column->videoCanvasView()->subviews().empty()) << "no tile of the lesson stays in the column";
}

TEST_F(SmallClassRoomTest, SecondLessonOnTheSameWindowHearsEachNotificationOnce)
{
    openRoomAs(kStudentCode);
    // A weak reference to the first lesson's bar, which must expire once that lesson is left.
    std::weak_ptr<YBControlBar> firstBar = root().controlBar();
    ui().click(*bar().finishClassBtn());
    settle();
    ASSERT_TRUE(ui().answerSheet(window(), ModalResponse::FirstButton));
    settle();
    ASSERT_FALSE(window().isVisible());
    EXPECT_TRUE(firstBar.expired()) << "the left lesson's bar is released";
    // Nothing of the left lesson hears the room's notifications.
    for (const auto& name : YBViewController::observedNotificationNames())
        NotificationCenter::defaultCenter().post(name, nullptr, { { "userID", "2011" }, { "status", "1" } });

    // A second lesson on the same window controller: access taken again, windowDidLoad run again,
    // the window brought to the front.
    takeAccess(kStudentCode);
    windowController()->windowDidLoad();
    window().makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(room().existingVideoView());
    EXPECT_TRUE(room().leaving().isRunning());
    EXPECT_EQ(window().frame().size, (Size { 1080, 680 + window().frame().height() - 680 }));

    // Had the first lesson's observers survived, this single post would be handled twice and the
    // button would end up off.
    NotificationCenter::defaultCenter().post(RoomNotificationNames::RemoteVideoMute);
    settle();
    EXPECT_TRUE(bar().shutRemoteVideoBtn()->customStatus()) << "flipped once, not twice";

    join("2011");
    EXPECT_EQ(state().onlineUsers(), (std::vector<std::string> { "2010", "2011" }));
    // The remote-video mute from the post above holds for the newcomer too.
    EXPECT_EQ(tile("2011")->videoStatusType(), VideoStatusType::VideoOff) << "all remote video is off";
}

} // namespace
