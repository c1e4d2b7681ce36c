/*
 * Drives the shared RtcEngine backed by the process-wide SimulatedMediaService and checks what a
 * RecordingRtcDelegate sees. Scripted participants join, mute, share screens and speak through the
 * service. Their changes reach the delegate only after the service's delivery delay, so tests
 * advance the fixture's clock with settle or advance before reading events. Besides events, the
 * tests read the simulated engine's state, the picture the service assigns to each view, device
 * lists and scripted result codes. The last test asks for the service from many threads at once
 * after a reset and expects one instance.
 */
#include "platform/foundation/ProcessState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/ui/View.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>

using namespace platform;

namespace {

using testsupport::RecordingRtcDelegate;
using Operation = SimulatedMediaService::Operation;
using Events = std::vector<std::string>;


class SimulatedMediaTest : public testsupport::ProcessFixture {
protected:
    // Each test gets a fresh recording delegate, which is handed to sharedEngine.
    void SetUp() override
    {
        ProcessFixture::SetUp();
        delegate = std::make_shared<RecordingRtcDelegate>();
        engine = RtcEngine::sharedEngine("app", delegate);
    }
    SimulatedMediaService& service() { return *SimulatedMediaService::shared(); }
    SimulatedRtcEngine& simulated() { return *service().engine(); }
    // Advances the fixture's clock by exactly one delivery delay, so events queued so far come
    // due.
    void settle() { advance(service().deliveryDelay()); }
    // Joins channel "lesson" with video on and settles, so the completion and the introduction
    // events have been delivered by the time it returns.
    void joinLesson(std::uint64_t uid = 1)
    {
        engine->enableVideo();
        ASSERT_EQ(engine->joinChannel("key", "lesson", "", uid, nullptr), RtcError::Ok);
        settle();
    }

    std::shared_ptr<RecordingRtcDelegate> delegate;
    std::shared_ptr<RtcEngine> engine;
};

TEST_F(SimulatedMediaTest, JoinCompletesFirstThenIntroducesTheUsersAlreadyThereInTheirState)
{
    // Participant 9 joins another channel, so it must not appear in the events below.
    service().participant(7).join("lesson");
    service().participant(7).muteAudio(true);
    service().participant(8).join("lesson");
    service().participant(8).enableVideo(false);
    service().participant(9).join("elsewhere");

    std::vector<std::string> order;
    engine->enableVideo();
    engine->joinChannel("key", "lesson", "", 1, [&](const std::string& channel, std::uint64_t uid, int) {
        order.push_back("completion " + channel + " " + std::to_string(uid));
        // Snapshots the delegate's events at completion time; an empty snapshot shows that the
        // introductions came after the completion.
        order.insert(order.end(), delegate->events.begin(), delegate->events.end());
    });
    EXPECT_TRUE(order.empty()) << "completed without delay";
    settle();

    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order, Events { "completion lesson 1" }) << "events came before the completion";
    // Users are introduced in their current state. Participant 7 arrives muted, and 8 arrives with
    // its camera off and so gets no first remote frame. The local first frame comes last.
    EXPECT_EQ(delegate->events,
        (Events { "joinedOf 7", "audioMuted 7 1", "joinedOf 8", "cameraOn 8 0", "firstRemote 7 640x480",
            "firstLocal 640x480" }));
}

TEST_F(SimulatedMediaTest, RemoteChangesArriveAfterTheDelayWhileJoinedAndNotAfterLeaving)
{
    joinLesson();
    delegate->events.clear();
    auto bob = service().participant(7);
    bob.join("lesson");
    bob.muteVideo(true);
    bob.muteAudio(true);
    EXPECT_TRUE(delegate->events.empty());
    // Only after the delay do the join and both mutes of participant 7 arrive, in the order they
    // were made.
    settle();
    bob.muteVideo(false);
    bob.drop();
    service().participant(8).join("lesson");
    service().participant(8).leave();
    settle();
    // drop is reported with offline reason 1 and leave with reason 0.
    EXPECT_EQ(delegate->events,
        (Events { "joinedOf 7", "firstRemote 7 640x480", "videoMuted 7 1", "audioMuted 7 1", "videoMuted 7 0", "offline 7 1",
            "joinedOf 8", "firstRemote 8 640x480", "offline 8 0" }));

    // Events already on their way when the local user leaves are dropped.
    delegate->events.clear();
    bob.join("lesson");
    engine->leaveChannel(nullptr);
    bob.muteAudio(false);
    settle();
    EXPECT_TRUE(delegate->events.empty());
    // The service still counts bob in the channel; only the local user left.
    EXPECT_EQ(service().remoteUsers("lesson").size(), 1u);
}

TEST_F(SimulatedMediaTest, NetworkQualityEveryTwoSecondsWithUserZeroForTheLocalUser)
{
    service().participant(7).join("lesson");
    service().participant(7).setNetworkQuality(3, 7);
    joinLesson(42);
    service().setNetworkQuality(42, 2, 1);
    delegate->events.clear();

    // Quality reports come two seconds after joining. Nothing arrives at 1.999, and at 2.0 both
    // reports arrive, the local user as uid 0 ahead of participant 7.
    advance(1.999);
    EXPECT_TRUE(delegate->events.empty());
    advance(0.001);
    EXPECT_EQ(delegate->events, (Events { "quality 0 2 1", "quality 7 3 7" }));
    advance(2);
    // A second pair of reports arrives after two more seconds.
    EXPECT_EQ(delegate->events.size(), 4u);
    engine->leaveChannel(nullptr);
    advance(10);
    EXPECT_EQ(delegate->events.size(), 4u) << "quality reported after leaving";
}

TEST_F(SimulatedMediaTest, ScriptedFailuresAndADestroyedEngineRefuseAndChangeNothing)
{
    // A scripted result code is returned as is and the state is left unchanged; setting it back to
    // 0 lets the same call succeed.
    service().setResultCode(Operation::MuteLocalAudioStream, -5);
    EXPECT_EQ(engine->muteLocalAudioStream(true), -5);
    EXPECT_FALSE(simulated().state().localAudioMuted);
    service().setResultCode(Operation::MuteLocalAudioStream, 0);
    EXPECT_EQ(engine->muteLocalAudioStream(true), 0);
    EXPECT_TRUE(simulated().state().localAudioMuted);

    service().setResultCode(Operation::JoinChannel, -17);
    bool completed = false;
    // A refused join never runs its completion, even after the delay.
    EXPECT_EQ(engine->joinChannel("key", "lesson", "", 1, [&](auto&&...) { completed = true; }), -17);
    settle();
    EXPECT_FALSE(completed);

    auto old = engine;
    // After destroy the old engine still answers, but with NotInitialized or empty results.
    // sharedEngine then builds a new engine and hands that same one out on later calls.
    RtcEngine::destroy();
    EXPECT_EQ(old->muteLocalVideoStream(true), RtcError::NotInitialized);
    EXPECT_TRUE(old->enumerateDevices(RtcDeviceType::VideoCapture).empty());
    EXPECT_FALSE(old->getDeviceInfo(RtcDeviceType::VideoCapture));
    auto fresh = RtcEngine::sharedEngine("app", delegate);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh, RtcEngine::sharedEngine("app", delegate)) << "a second call made another engine";

    service().setResultCode(Operation::JoinChannel, 0);
    RtcEngine::destroy();
    // An engine made with an empty app id is still created, but it refuses to join with
    // InvalidAppId.
    auto withoutAppId = RtcEngine::sharedEngine("", delegate);
    EXPECT_EQ(withoutAppId->joinChannel("key", "lesson", "", 1, nullptr), RtcError::InvalidAppId);
}

TEST_F(SimulatedMediaTest, DevicesAreListedWithACurrentOneAndOnlyListedDevicesCanBeChosen)
{
    service().setDevices(RtcDeviceType::AudioRecording,
        { { RtcDeviceType::AudioRecording, "mic-a", "Desk" }, { RtcDeviceType::AudioRecording, "mic-b", "Headset" } });
    // The first listed device is the current one until setDevice picks another.
    EXPECT_EQ(engine->enumerateDevices(RtcDeviceType::AudioRecording).size(), 2u);
    EXPECT_EQ(engine->getDeviceInfo(RtcDeviceType::AudioRecording)->deviceId, "mic-a");
    EXPECT_EQ(engine->setDevice(RtcDeviceType::AudioRecording, "mic-b"), RtcError::Ok);
    EXPECT_EQ(engine->getDeviceInfo(RtcDeviceType::AudioRecording)->deviceName, "Headset");
    // An id that is not in the list is refused with InvalidArgument, and the current device is
    // kept.
    EXPECT_EQ(engine->setDevice(RtcDeviceType::AudioRecording, "camera-0"), RtcError::InvalidArgument);
    EXPECT_EQ(engine->getDeviceInfo(RtcDeviceType::AudioRecording)->deviceId, "mic-b");

    // With no capture devices listed there is no current one, and a type never set lists nothing.
    service().setDevices(RtcDeviceType::VideoCapture, {});
    EXPECT_FALSE(engine->getDeviceInfo(RtcDeviceType::VideoCapture));
    EXPECT_TRUE(engine->enumerateDevices(RtcDeviceType::VideoRender).empty());
}

TEST_F(SimulatedMediaTest, ViewsShowTheLocalCameraWhileItRunsAndARemoteVideoWhileItIsReceived)
{
    auto localView = std::make_shared<View>();
    auto remoteView = std::make_shared<View>();
    engine->setupLocalVideo(RtcVideoCanvas { 1, localView, RtcRenderMode::Hidden });
    engine->setupRemoteVideo(RtcVideoCanvas { 7, remoteView, RtcRenderMode::Fit });
    engine->enableVideo();
    // The local view gets a picture only once the preview starts, and that picture is mirrored by
    // default.
    EXPECT_FALSE(service().pictureForView(localView.get())) << "a picture before the preview";
    engine->startPreview();
    auto local = service().pictureForView(localView.get());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->uid, 1u);
    EXPECT_TRUE(local->mirrored);
    // Turning mirroring off clears the flag at once, without the delivery delay.
    engine->setLocalRenderMode(RtcRenderMode::Fit, RtcVideoMirrorMode::Disabled);
    EXPECT_FALSE(service().pictureForView(localView.get())->mirrored);
    engine->enableLocalVideo(false);
    EXPECT_FALSE(service().pictureForView(localView.get())) << "the camera is off";
    engine->enableLocalVideo(true);

    service().participant(7).join("lesson");
    // A remote picture needs the local user in the channel, even though participant 7 is already
    // there.
    EXPECT_FALSE(service().pictureForView(remoteView.get())) << "a remote picture before joining";
    joinLesson();
    ASSERT_TRUE(service().pictureForView(remoteView.get()));
    // Asking for the low stream changes the remote picture's frame size to 320 by 240.
    engine->setRemoteVideoStream(7, RtcRemoteVideoStreamType::Low);
    EXPECT_EQ(service().pictureForView(remoteView.get())->frameSize, (Size { 320, 240 }));
    // Muting the remote stream locally and the participant muting its own video each remove the
    // picture.
    engine->muteRemoteVideoStream(7, true);
    EXPECT_FALSE(service().pictureForView(remoteView.get()));
    engine->muteRemoteVideoStream(7, false);
    service().participant(7).muteVideo(true);
    EXPECT_FALSE(service().pictureForView(remoteView.get()));

    // A view that went away shows nothing and keeps nothing alive.
    std::weak_ptr<View> gone = localView;
    localView.reset();
    // The service holds views only weakly, so releasing the last shared_ptr destroys the view.
    EXPECT_TRUE(gone.expired());
}

TEST_F(SimulatedMediaTest, CameraSwitchedBackOnAnnouncesItsFirstFrameAgain)
{
    joinLesson();
    delegate->events.clear();
    engine->enableLocalVideo(false);
    settle();
    EXPECT_TRUE(delegate->events.empty()) << "no frame while the camera is off";
    // Turning the camera back on announces the first local frame again, but only after the
    // delivery delay.
    engine->enableLocalVideo(true);
    EXPECT_TRUE(delegate->events.empty()) << "announced before the delay";
    settle();
    EXPECT_EQ(delegate->events, Events { "firstLocal 640x480" });

    // Muting and unmuting the stream leaves the camera running, so no new first frame is
    // announced.
    engine->muteLocalVideoStream(true);
    engine->muteLocalVideoStream(false);
    settle();
    EXPECT_EQ(delegate->events.size(), 1u) << "muting the stream keeps the camera running";
}

TEST_F(SimulatedMediaTest, RemoteScreenShareReplacesTheCameraPictureUntilItStops)
{
    auto remoteView = std::make_shared<View>();
    engine->setupRemoteVideo(RtcVideoCanvas { 7, remoteView, RtcRenderMode::Fit });
    auto teacher = service().participant(7);
    teacher.join("lesson");
    joinLesson();
    delegate->events.clear();
    auto camera = service().pictureForView(remoteView.get());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->source, RtcVideoSource::Camera);

    // A camera switched off does not hide the shared screen.
    teacher.enableVideo(false);
    // The screen share replaces the camera picture with a Screen source at the shared size,
    // rendered differently from the camera.
    teacher.shareScreen({ 1280, 800 });
    settle();
    auto screen = service().pictureForView(remoteView.get());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->source, RtcVideoSource::Screen);
    EXPECT_EQ(screen->frameSize, (Size { 1280, 800 }));
    EXPECT_NE(CameraTestPattern::render(*screen, 64, 40), CameraTestPattern::render(*camera, 64, 40));
    // The events report the camera turning off and the size changing to the shared screen's.
    EXPECT_EQ(delegate->events, (Events { "cameraOn 7 0", "size 7 1280x800" }));

    delegate->events.clear();
    teacher.stopSharingScreen();
    settle();
    // Stopping the share falls back to the camera, which is still off, and the size returns to 640
    // by 480.
    EXPECT_FALSE(service().pictureForView(remoteView.get())) << "back to a camera that is off";
    EXPECT_EQ(delegate->events, Events { "size 7 640x480" });
    teacher.enableVideo(true);
    // Turning the camera back on restores the Camera picture without waiting for the delay.
    EXPECT_EQ(service().pictureForView(remoteView.get())->source, RtcVideoSource::Camera);
}

TEST_F(SimulatedMediaTest, TestPatternCarriesTheUserIdAndHonoursMirrorAndFit)
{
    // render returns one pixel per view position, row by row, so index y * width + x addresses
    // pixel (x, y).
    RtcVideoPicture picture { 12, true, false, RtcRenderMode::Hidden, { 64, 48 } };
    auto plain = CameraTestPattern::render(picture, 64, 48);
    auto other = CameraTestPattern::render({ 17, true, false, RtcRenderMode::Hidden, { 64, 48 } }, 64, 48);
    // Only the user id differs between these two pictures.
    EXPECT_NE(plain, other) << "two users look the same";

    picture.mirrored = true;
    auto mirrored = CameraTestPattern::render(picture, 64, 48);
    for (int y = 0; y < 48; ++y) {
        // Mirroring reverses each row, so pixel x equals plain pixel 63 - x.
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(mirrored[y * 64 + x], plain[y * 64 + 63 - x]) << x << "," << y;
    }

    // A 4:3 frame fitted into a square view leaves black bars above and below.
    picture.renderMode = RtcRenderMode::Fit;
    // Fitting 64 by 48 into 48 by 48 scales by 0.75 to 48 by 36, which leaves 12 rows for the
    // bars. Rows 0 and 47 fall in the bars and row 10 falls inside the picture.
    auto fitted = CameraTestPattern::render(picture, 48, 48);
    EXPECT_EQ(fitted[0], 0xFF000000u);
    EXPECT_EQ(fitted[47 * 48 + 24], 0xFF000000u);
    EXPECT_NE(fitted[10 * 48 + 2], 0xFF000000u);
}

TEST_F(SimulatedMediaTest, LastmileTestReportsEveryTwoSecondsUntilDisabledAndCaptureIsRecorded)
{
    // The lastmile test reports the scripted quality every two seconds and stops once disabled.
    service().setLastmileQuality(5);
    EXPECT_EQ(engine->enableLastmileTest(), 0);
    advance(2);
    EXPECT_EQ(delegate->events, Events { "lastmile 5" });
    engine->disableLastmileTest();
    advance(4);
    EXPECT_EQ(delegate->events.size(), 1u);

    RtcScreenCaptureParameters parameters { { 1280, 960 }, 8, 0 };
    // The capture request is stored as given in the simulated state, and stopScreenCapture clears
    // it.
    EXPECT_EQ(engine->startScreenCaptureByDisplayId(3, { 2, 25, 796, 595 }, parameters), 0);
    EXPECT_EQ(simulated().state().screenCapture, (RtcScreenCapture { 3, { 2, 25, 796, 595 }, parameters }));
    EXPECT_EQ(engine->stopScreenCapture(), 0);
    EXPECT_FALSE(simulated().state().screenCapture);
    // A rectangle with a negative third value is refused with InvalidArgument.
    EXPECT_EQ(engine->startScreenCaptureByDisplayId(3, { 2, 25, -2, 595 }, parameters), RtcError::InvalidArgument);
}

TEST_F(SimulatedMediaTest, VolumeReportsSmoothEachSpeakersLoudnessAndSilenceTheMuted)
{
    service().participant(7).join("lesson");
    service().participant(7).speak(200);
    joinLesson();
    // At the 200 interval, advancing 0.6 produces three reports, and the local user always appears
    // as uid 0 at volume 0.
    ASSERT_EQ(engine->enableAudioVolumeIndication(200, 3, false), RtcError::Ok);
    // Keeps only the volume lines, matched by their "volumes " prefix.
    auto reports = [&] {
        Events found;
        for (const auto& event : delegate->events)
            if (event.rfind("volumes ", 0) == 0)
                found.push_back(event);
        return found;
    };
    advance(0.6);
    // Each report weighs the one before three times: 50, 87.5, 115.6.
    EXPECT_EQ(reports(), (Events { "volumes 0:0 7:50 total 50", "volumes 0:0 7:88 total 88", "volumes 0:0 7:116 total 116" }));
    // Once muted, participant 7 counts as 0, so the next report is (3 × 115.625 + 0) / 4 ≈ 86.7,
    // shown as 87.
    service().participant(7).muteAudio(true);
    advance(0.2);
    EXPECT_EQ(reports().back(), "volumes 0:0 7:87 total 87");
}

// The first to ask for the service may be any thread, and several may ask at once.
TEST(SimulatedMediaServiceFromThreads, ThreadsAskingAtOnceAfterAResetGetOneService)
{
    // Twenty rounds of eight threads, released together by the latch, give the creation race many
    // chances to show.
    constexpr std::size_t kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        // Each round starts with no service, so the threads race to create it.
        ProcessState::resetAllForTesting();
        std::array<std::shared_ptr<SimulatedMediaService>, kThreads> seen;
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = SimulatedMediaService::shared();
            });
        for (auto& thread : threads)
            thread.join();
        for (const auto& service : seen)
            ASSERT_EQ(service.get(), seen[0].get()) << "round " << round;
    }
    // Resets again so that later tests start without this round's service.
    ProcessState::resetAllForTesting();
}

} // namespace
