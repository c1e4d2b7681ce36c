/*
 * Tests AgoraManager against the fixture's simulated media service and messaging. The simulated
 * engine records every call as text, so most tests compare an ordered call list, cut with
 * callsFrom, or read the engine's state. Events come either from the simulated service once settle
 * or advance has run, or from calling the manager's delegate overloads directly with the engine.
 * AgoraManager and AgoraRtmManager are shared instances, so tests that loop over cases quit the
 * lesson and reset the service settings they changed between cases.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/rtc/RtcBackend.h"
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/api/TimedMessage.h"
#include "platform/foundation/Localization.h"
#include "tests/services/realtime/LessonFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace platform;

namespace {

using Operation = SimulatedMediaService::Operation;
using Calls = std::vector<std::string>;


class AgoraManagerTest : public LessonFixture {
protected:
    std::shared_ptr<AgoraManager> agora() { return AgoraManager::shareInstance(); }
    SimulatedRtcEngine& engine() { return *media().engine(); }
    // The engine's calls from `first` on.
    Calls callsFrom(const std::string& first) { return callsFrom(engine(), first); }
    // Returns the first occurrence of `first` and every call after it. If `first` never occurs the
    // result is empty, so a comparison with it fails.
    static Calls callsFrom(const SimulatedRtcEngine& engine, const std::string& first)
    {
        const auto& calls = engine.calls();
        auto start = std::find(calls.begin(), calls.end(), first);
        return Calls(start, calls.end());
    }
    // Starts the lesson on ownView with no completion. settle then lets the queued join events
    // run.
    void startLesson()
    {
        agora()->startVideoClassModel(ownView, true, nullptr);
        settle();
    }

    // The view that startLesson shows the local video on; tests compare canvases against it.
    std::shared_ptr<View> ownView = std::make_shared<View>();
};

TEST_F(AgoraManagerTest, BindingTakesTheLessonKeysOrPlaceholders)
{
    // Without a lesson the channel is "1111", the keys are empty and the uid is 0, but the app id
    // is still kAppId.
    agora()->bindingAccountInfo(nullptr);
    EXPECT_EQ(agora()->channelName(), "1111");
    EXPECT_EQ(agora()->channelKey(), "");
    EXPECT_EQ(agora()->signalingKey(), "");
    EXPECT_EQ(agora()->uId(), 0);
    EXPECT_EQ(agora()->app_ID(), kAppId);

    struct Case {
        const char* uid;
        std::int64_t bound;
    } cases[] = { { "12345", 12345 }, { "abc", 0 }, { "4000000000", 4000000000 }, { "-5", 0 } };
    for (const auto& c : cases) {
        // A fresh lesson for each case, so only the uid differs.
        auto lesson = makeLesson();
        lesson->uid = c.uid;
        agora()->bindingAccountInfo(lesson);
        EXPECT_EQ(agora()->uId(), c.bound) << c.uid;
        EXPECT_EQ(agora()->channelName(), kChannel);
        EXPECT_EQ(agora()->channelKey(), "channel-key");
    }
}

TEST_F(AgoraManagerTest, StartPreparesTheEngineShowsTheLocalVideoAndJoins)
{
    // The expected encoder call shows "480px" read as 480 and "abc" as 0. The five trailing
    // numbers are 0.
    QVVideoEncoderConfiguration encoder;
    encoder.vec_dimensions_width = "640";
    encoder.vec_dimensions_height = "480px";
    encoder.vec_frameRate = "15";
    encoder.vec_bitrate = "abc";
    QVConfigManager::shareInstance()->saveVideoEncoderConfiguration(encoder);

    agora()->startVideoClassModel(ownView, true, nullptr);
    EXPECT_EQ(engine().appId(), kAppId);
    // In order: channel profile, video on, encoder, local canvas for uid 1001, volume indication,
    // preview, and the join last.
    EXPECT_EQ(engine().calls(),
        (Calls { "setChannelProfile(0)", "enableVideo()", "setVideoEncoderConfiguration(640, 480, 15, 0, 0, 0, 0, 0, 0)",
            "setupLocalVideo(1001, 1)", "enableAudioVolumeIndication(200, 3, 0)", "startPreview()",
            "joinChannel(lesson-42, 1001)" }));
    EXPECT_EQ(engine().state().token, "channel-key");
    EXPECT_TRUE(log().contains("声网SDK版本="));
    ASSERT_TRUE(agora()->localCanvas());
    // The local canvas is filed in dicCanvas under the user's id as text.
    EXPECT_EQ(agora()->dicCanvas().at("1001"), agora()->localCanvas());
    EXPECT_EQ(agora()->localViewSteam(), ownView);

    // Missing encoder texts give a configuration of zeros.
    QVConfigManager::shareInstance()->saveVideoEncoderConfiguration(std::nullopt);
    // Quit first, because the test starts again on the same shared manager.
    agora()->quitLiveVideo(nullptr);
    agora()->startVideoClassModel(ownView, true, nullptr);
    // An encoder configuration of all zeros, equal to a default-constructed one.
    EXPECT_EQ(engine().state().encoder, RtcVideoEncoderConfiguration {});
}

// A media backend that cannot make an engine.
class NoEngineBackend : public RtcBackend {
public:
    // Returns no engine for any app id or delegate.
    std::shared_ptr<RtcEngine> sharedEngine(const std::string&, std::weak_ptr<RtcEngineDelegate>) override
    {
        return nullptr;
    }
    void destroySharedEngine() override { }
    std::string sdkVersion() const override { return "none"; }
};

TEST_F(AgoraManagerTest, WithoutAnEngineStartingAndShowingTheLocalVideoDoNothing)
{
    // Before any start, the local video has no engine to go to.
    agora()->setLocalVideoAttribute(12, ownView);
    EXPECT_EQ(media().engine(), nullptr);

    // With this backend, initializing and starting the lesson find no engine.
    RtcBackend::setCurrent(std::make_shared<NoEngineBackend>());
    agora()->initializeAgoraEngine();
    startLesson();
    RtcBackend::setCurrent(nullptr);
    EXPECT_EQ(media().engine(), nullptr);
}

TEST_F(AgoraManagerTest, JoinCompletionLogsInToMessagingBeforeTheAudioSettingsThenTellsTheRoom)
{
    bool messagingOnlineAtVolume = false;
    // The observer checks messaging at the moment of the first volume call. A true result shows
    // the messaging log-in came before the audio settings.
    media().setCallObserver([&](const std::string& call) {
        if (call.starts_with("adjustPlaybackSignalVolume"))
            messagingOnlineAtVolume = messaging().isOnline(kAppId, "1001");
    });
    std::vector<std::uint64_t> joined;
    // The join callback already sees audio scenario 5, so it runs after setAudioProfile(4, 5).
    agora()->setBlockDidLocalJoinedOfUid([&](std::uint64_t uid) {
        joined.push_back(uid);
        EXPECT_EQ(engine().state().audioScenario, 5) << "the room heard of the join before the audio settings";
    });
    startLesson();

    EXPECT_TRUE(messagingOnlineAtVolume);
    // The three audio calls come one after another with these values.
    EXPECT_EQ(callsFrom("adjustPlaybackSignalVolume(80)"),
        (Calls { "adjustPlaybackSignalVolume(80)", "adjustRecordingSignalVolume(90)", "setAudioProfile(4, 5)" }));
    EXPECT_EQ(joined, std::vector<std::uint64_t> { 1001 });
    EXPECT_TRUE(log().contains("自己加入用户id（1001）"));
    settle();
    settle();
    EXPECT_TRUE(AgoraRtmManager::shareInstance()->joinChannelSuccess());
}

TEST_F(AgoraManagerTest, TheKitsOwnJoinedEventTellsTheRoomButDoesNotLogInToMessaging)
{
    std::vector<std::uint64_t> joined;
    // The one-argument didLocalJoinedOfUid registers a callback. The four-argument didJoinChannel
    // below is the engine event itself, called directly.
    agora()->didLocalJoinedOfUid([&](std::uint64_t uid) { joined.push_back(uid); });
    agora()->initializeAgoraEngine();
    agora()->didJoinChannel(*agora()->agoraKit(), kChannel, 1001, 0);
    settle();
    EXPECT_EQ(joined, std::vector<std::uint64_t> { 1001 });
    EXPECT_TRUE(log().contains("本地加入频道的回调"));
    // Only the join completion started through startVideoClassModel logs messaging in. This direct
    // event does not.
    EXPECT_FALSE(messaging().isOnline(kAppId, "1001")) << "only the join's own completion logs in";
    EXPECT_FALSE(AgoraRtmManager::shareInstance()->loginRtmSuccess());
}

// Whatever becomes of the media join, the lesson's commands and chat are not
// held back for long: a join that fails logs messaging in at once, one that
// neither completes nor fails after a bounded wait; the user is told that
// the media is not connected, and reminded while it lasts.
TEST_F(AgoraManagerTest, AMediaJoinThatFailsOrHangsDoesNotKeepMessagingLoggedOut)
{
    struct Case {
        const char* name;
        // Sets up the failure on the simulated service before the start.
        std::function<void()> arrange;
        // Seconds after the start at which messaging is logged in.
        double loggedInAfter;
    } cases[] = {
        { "refused by the engine", [&] { media().setResultCode(Operation::JoinChannel, RtcError::JoinChannelRejected); },
            0 },
        { "refused by the server, tried again", [&] { media().setJoinsRefused(true); }, 0 },
        { "never answered", [&] { media().setDeliveryDelay(3600); }, AgoraManager::kMessagingWaitForMedia },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> told;
        TimedMessage::setPresenter([&](const std::string& text, double) { told.push_back(text); });
        c.arrange();
        agora()->startVideoClassModel(ownView, true, nullptr);
        // For the hanging join, messaging must still be offline one second before the wait ends
        // and online after the last second has passed.
        if (c.loggedInAfter > 0) {
            advance(c.loggedInAfter - 1);
            EXPECT_FALSE(messaging().isOnline(kAppId, "1001")) << "logged in before the wait was over";
            advance(1);
        }
        // The media's failure and the log-in's steps, each a delivery later.
        advance(5 * messaging().deliveryDelay());
        EXPECT_TRUE(messaging().isOnline(kAppId, "1001"));
        EXPECT_TRUE(AgoraRtmManager::shareInstance()->joinChannelSuccess()) << "messaging is in the lesson's channel";
        // Across the whole case the user is told exactly once, with the localized reconnecting
        // text.
        EXPECT_EQ(told, std::vector<std::string> { localized("OVERLAY_MSG_MEDIA_RECONNECTING") });

        // Quits, leaves messaging and resets the join result, refusal and delivery delay, so the
        // next case starts offline. The assertion stops the loop if messaging stayed online.
        agora()->quitLiveVideo(nullptr);
        AgoraRtmManager::shareInstance()->leaveServer();
        media().setResultCode(Operation::JoinChannel, 0);
        media().setJoinsRefused(false);
        media().setDeliveryDelay(0.01);
        advance(1);
        ASSERT_FALSE(messaging().isOnline(kAppId, "1001"));
    }
}

// A join the server refuses for a while: the user is reminded while it
// lasts, and once the media gets in the messaging log-in already made stays.
TEST_F(AgoraManagerTest, AMediaJoinThatSucceedsLateKeepsTheMessagingSessionItFound)
{
    std::vector<std::string> told;
    TimedMessage::setPresenter([&](const std::string& text, double) { told.push_back(text); });
    bool joined = false;
    agora()->setBlockDidLocalJoinedOfUid([&](std::uint64_t) { joined = true; });
    // Every join is refused until the flag is cleared below.
    media().setJoinsRefused(true);
    startLesson();
    settle();
    // The messaging client as it stands while the media is refused, compared again after the late
    // join.
    auto messagingClient = AgoraRtmManager::shareInstance()->rtmKit();
    ASSERT_TRUE(messagingClient);
    // By now two messages: the first failure and one reminder after kMediaFailureReminder.
    advance(AgoraManager::kMediaFailureReminder + 1);
    EXPECT_EQ(told.size(), 2u) << "reminded once the reminder's time had passed";
    EXPECT_FALSE(joined);

    media().setJoinsRefused(false);
    // One retry interval of the simulated service lets the join through.
    advance(SimulatedMediaService::kRefusedJoinRetry);
    settle();
    EXPECT_TRUE(joined);
    // After the late join, the manager still holds the same client object.
    EXPECT_EQ(AgoraRtmManager::shareInstance()->rtmKit(), messagingClient) << "the messaging session was started again";
    EXPECT_TRUE(log().contains("media: connected again"));
    EXPECT_EQ(engine().state().audioScenario, 5) << "the join's audio settings still follow it";

    // A later failure is news again.
    agora()->didOccurError(engine(), RtcError::JoinChannelRejected);
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(AgoraManagerTest, QuitLeavesDestroysAndLetsGoOfTheEngine)
{
    startLesson();
    auto first = media().engine();
    std::vector<bool> reported;
    agora()->quitLiveVideo([&](bool left) { reported.push_back(left); });
    // The completion runs during quitLiveVideo with true.
    EXPECT_EQ(reported, std::vector<bool> { true }) << "the leave is reported at once";
    // From the call that clears the local canvas on: leave, stop the preview, destroy, in that
    // order.
    EXPECT_EQ(callsFrom(*first, "setupLocalVideo()"), (Calls { "setupLocalVideo()", "leaveChannel()", "stopPreview()", "destroy()" }));
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_FALSE(agora()->agoraKit());

    // Between lessons a device query is answered by a new engine.
    std::optional<AgoraManager::DeviceList> cameras;
    // With no engine, the device query makes a new one and answers asynchronously.
    agora()->getVideoCaptureDivice([&](const auto& list) { cameras = list; });
    ASSERT_TRUE(waitUntil([&] { return cameras.has_value(); }));
    EXPECT_EQ(cameras->size(), 1u);
    EXPECT_NE(media().engine(), first);

    // The next lesson starts on it and files a new canvas under the same id.
    auto oldCanvas = agora()->localCanvas();
    auto secondView = std::make_shared<View>();
    agora()->startVideoClassModel(secondView, true, nullptr);
    EXPECT_NE(agora()->localCanvas(), oldCanvas);
    EXPECT_EQ(agora()->dicCanvas().at("1001"), agora()->localCanvas());
    // The new canvas points at secondView, not ownView.
    EXPECT_EQ(agora()->localCanvas()->view.lock(), secondView);

    agora()->quitLiveVideo(nullptr);
    // Without an engine the mute returns NotInitialized rather than 0.
    EXPECT_EQ(agora()->muteRemoteAllAudioStreamForUser(true), RtcError::NotInitialized)
        << "an operation without an engine reported success";
}

// Two queries of one kind whose answers come back in the wrong order: the
// older answer still reaches its caller, but the kept list is the newer one.
TEST_F(AgoraManagerTest, AnOlderDeviceAnswerNeverReplacesANewerOne)
{
    // Two microphones. The first enumeration is held until release, so the second query can
    // overtake it.
    media().setDevices(RtcDeviceType::AudioRecording,
        { { RtcDeviceType::AudioRecording, "mic-a", "Desk" }, { RtcDeviceType::AudioRecording, "mic-b", "Headset" } });
    std::atomic<int> enumerations { 0 };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    media().setEnumerationObserver([&](RtcDeviceType) {
        // Only the first enumeration blocks; every later one passes straight through.
        if (enumerations++ == 0)
            released.wait();
    });

    std::optional<AgoraManager::DeviceList> older;
    std::optional<AgoraManager::DeviceList> newer;
    agora()->getAudioRecordingDivice([&](const auto& list) { older = list; });
    // mic-b becomes the device in use between the two queries.
    ASSERT_EQ(media().engine()->setDevice(RtcDeviceType::AudioRecording, "mic-b"), 0);
    agora()->getAudioRecordingDivice([&](const auto& list) { newer = list; });
    // Kept in a variable so the release below still happens when the newer answer never came,
    // freeing the blocked enumeration.
    bool newerFirst = waitUntil([&] { return newer.has_value(); });
    release.set_value();
    ASSERT_TRUE(newerFirst);
    ASSERT_TRUE(waitUntil([&] { return older.has_value(); }));

    ASSERT_EQ(older->size(), 2u);
    // The older answer marks mic-a, in use when it was asked, yet the kept list is the newer one,
    // with mic-b marked.
    EXPECT_TRUE((*older)[0].state) << "the older answer marks the device in use when it was asked";
    EXPECT_EQ(agora()->audioRecordingDivices(), *newer);
    EXPECT_TRUE(agora()->audioRecordingDivices()[1].state);
}

TEST_F(AgoraManagerTest, DeviceListsAreFilledOffTheMainThreadAndHandedOverOnItWithTheDeviceInUseMarked)
{
    media().setDevices(RtcDeviceType::AudioRecording,
        { { RtcDeviceType::AudioRecording, "mic-a", "Desk" }, { RtcDeviceType::AudioRecording, "mic-b", "Headset" } });
    media().setDevices(RtcDeviceType::AudioPlayout, {});
    std::atomic<bool> enumeratedOnMain { false };
    media().setEnumerationObserver([&](RtcDeviceType) {
        if (RunLoop::main().isMainThread())
            enumeratedOnMain = true;
    });

    // Before any lesson: the query makes the engine itself.
    EXPECT_FALSE(agora()->agoraKit());
    // Before any lesson, this query creates the engine.
    agora()->getAudioRecordingDivice(nullptr);
    ASSERT_TRUE(agora()->agoraKit());
    ASSERT_TRUE(media().engine()->setDevice(RtcDeviceType::AudioRecording, "mic-b") == 0);

    std::optional<AgoraManager::DeviceList> microphones;
    std::optional<AgoraManager::DeviceList> speakers;
    bool answeredOnMain = false;
    agora()->getAudioRecordingDivice([&](const auto& list) {
        microphones = list;
        answeredOnMain = RunLoop::main().isMainThread();
    });
    agora()->getAudioPlayoutDivice([&](const auto& list) { speakers = list; });
    // Right after the query the kept list is empty; it fills when the worker's answer arrives.
    EXPECT_TRUE(agora()->audioRecordingDivices().empty()) << "the list was emptied and waits for the worker";
    ASSERT_TRUE(waitUntil([&] { return microphones && speakers; }));

    // No enumeration ran on the main thread, but the answer was delivered on it.
    EXPECT_FALSE(enumeratedOnMain);
    EXPECT_TRUE(answeredOnMain);
    ASSERT_EQ(microphones->size(), 2u);
    EXPECT_FALSE((*microphones)[0].state);
    // Only mic-b, the device in use, is marked.
    EXPECT_TRUE((*microphones)[1].state);
    EXPECT_EQ((*microphones)[1].type, 1);
    EXPECT_EQ(agora()->audioRecordingDivices(), *microphones);
    EXPECT_EQ(agora()->currentAudioRecordingInfo()->deviceId, "mic-b");
    EXPECT_TRUE(speakers->empty());
    // An empty playout list leaves no current playout device.
    EXPECT_FALSE(agora()->currentAudioPlayoutInfo()) << "no speaker in use";

    AgoraRtcDeviceInfo desk = (*microphones)[0];
    // Choosing mic-a succeeds and makes it the current recording device.
    EXPECT_EQ(agora()->setDeviceByUser(desk), 0);
    EXPECT_EQ(agora()->getCurrentAudioRecordingDivice()->deviceId, "mic-a");
    desk.deviceId = "unplugged";
    // An unknown id, and then an unknown type number, are both refused with InvalidArgument.
    EXPECT_EQ(agora()->setDeviceByUser(desk), RtcError::InvalidArgument);
    desk.type = 9;
    EXPECT_EQ(agora()->setDeviceByUser(desk), RtcError::InvalidArgument);
    // Render devices have no device in use: none of their items is marked,
    // even the one the machine lists first.
    media().setDevices(RtcDeviceType::VideoRender,
        { { RtcDeviceType::VideoRender, "screen-a", "Main" }, { RtcDeviceType::VideoRender, "screen-b", "Side" } });
    std::optional<AgoraManager::DeviceList> renderers;
    agora()->getVideoRenderDivice([&](const auto& list) { renderers = list; });
    ASSERT_TRUE(waitUntil([&] { return renderers.has_value(); }));
    ASSERT_EQ(renderers->size(), 2u);
    for (const auto& item : *renderers)
        EXPECT_FALSE(item.state) << item.deviceId;
}

TEST_F(AgoraManagerTest, MutingAsksTheEngineAndReportsItsAnswer)
{
    startLesson();
    std::vector<bool> audio;
    agora()->enableLocalAudioForUser(false, [&](bool ok) { audio.push_back(ok); });
    EXPECT_TRUE(engine().state().localAudioMuted);
    media().setResultCode(Operation::MuteLocalAudioStream, -5);
    // The engine's result -5 makes the audio completion report false.
    agora()->enableLocalAudioForUser(true, [&](bool ok) { audio.push_back(ok); });
    EXPECT_EQ(audio, (std::vector<bool> { true, false }));

    std::vector<bool> video;
    agora()->enableLocalVideoForUser(false, [&](bool on) { video.push_back(on); });
    // Disabling video first mutes the local stream and then turns local video off.
    EXPECT_EQ(callsFrom("muteLocalVideoStream(1)"), (Calls { "muteLocalVideoStream(1)", "enableLocalVideo(0)" }));
    media().setResultCode(Operation::EnableLocalVideo, -1);
    agora()->enableLocalVideoForUser(true, [&](bool on) { video.push_back(on); });
    // The vector holds only false, from the failed enable; the disable added nothing.
    EXPECT_EQ(video, std::vector<bool> { false }) << "a failed camera switch was reported";

    EXPECT_EQ(agora()->muteRemoteAllAudioStreamForUser(true), 0);
    EXPECT_TRUE(engine().state().allRemoteAudioMuted);
    media().setResultCode(Operation::MuteAllRemoteVideoStreams, -3);
    // The engine's result code is returned unchanged.
    EXPECT_EQ(agora()->muteRemoteAllVideoStreamForUser(true), -3);
    EXPECT_EQ(agora()->muteRemoteVideoStreamForUser(2002, true), 0);
    EXPECT_TRUE(engine().state().mutedRemoteVideo.contains(2002));

    // true selects the low stream and false the high one.
    agora()->setVideoStreamType(true, 2002);
    agora()->setVideoStreamType(false, 3003);
    EXPECT_EQ(engine().state().remoteStreamTypes.at(2002), RtcRemoteVideoStreamType::Low);
    EXPECT_EQ(engine().state().remoteStreamTypes.at(3003), RtcRemoteVideoStreamType::High);
}

TEST_F(AgoraManagerTest, RenderModesMirrorAndRemoteViews)
{
    startLesson();
    auto tile = std::make_shared<View>();
    agora()->setRemoteVideoCanvas(2002, tile);
    EXPECT_EQ(engine().state().remoteCanvases.at(2002).view.lock(), tile);
    EXPECT_EQ(engine().calls().back(), "setupRemoteVideo(2002, 1)");

    auto before = engine().calls().size();
    // "5555" has no canvas, so no engine call is made.
    agora()->updateVideoCanvas("5555", false, false);
    EXPECT_EQ(engine().calls().size(), before) << "a user without a canvas changed something";

    agora()->updateVideoCanvas("2002", false, false);
    EXPECT_EQ(engine().calls().back(), "setRemoteRenderMode(2002, 2)");
    // The same update for local user 1001 goes to setLocalRenderMode and leaves the local canvas
    // in Fit mode.
    agora()->updateVideoCanvas("1001", false, true);
    EXPECT_EQ(engine().calls().back(), "setLocalRenderMode(2)");
    EXPECT_EQ(agora()->localCanvas()->renderMode, RtcRenderMode::Fit);
    // Mirror on passes 1 and mirror off passes 2 as the second argument, with render mode 2 kept.
    EXPECT_EQ(agora()->setMirrorModeForLocalVideo(true), 0);
    EXPECT_EQ(engine().calls().back(), "setLocalRenderMode(2, 1)");
    EXPECT_EQ(agora()->setMirrorModeForLocalVideo(false), 0);
    EXPECT_EQ(engine().calls().back(), "setLocalRenderMode(2, 2)");
    EXPECT_FALSE(agora()->mirrorMode());

    auto other = std::make_shared<View>();
    // Only the manager's canvas moves to the new view. The engine keeps the canvas it got at
    // start, on ownView.
    agora()->updateLocalCanvasView(other);
    EXPECT_EQ(agora()->localCanvas()->view.lock(), other);
    EXPECT_EQ(engine().state().localCanvas->view.lock(), ownView) << "the canvas was handed to the engine again";
}

TEST_F(AgoraManagerTest, ScreenCaptureTakesTheRegionInsideTheRectangleOfTheFirstDisplayAtFixedParameters)
{
    auto* screens = Application::shared().headless();
    ASSERT_NE(screens, nullptr);
    // Two displays; the capture still goes to the first one, at the origin.
    screens->setScreens({ Rect { 0, 0, 1440, 900 }, Rect { 1440, 0, 1920, 1080 } });
    startLesson();
    // The rectangle {300, 120, 800, 600} is expected to become region {2, 25, 796, 595} on the
    // first display, with parameters 1280x960, 8 and 0.
    EXPECT_EQ(agora()->beginShareScreenWindowByAgora({ 300, 120, 800, 600 }), 0);
    ASSERT_TRUE(engine().state().screenCapture);
    EXPECT_EQ(engine().state().screenCapture->displayId, Screen::screens().front()->displayNumber());
    EXPECT_EQ(engine().state().screenCapture->region, (Rect { 2, 25, 796, 595 }));
    EXPECT_EQ(engine().state().screenCapture->parameters, (RtcScreenCaptureParameters { { 1280, 960 }, 8, 0 }));
    EXPECT_EQ(agora()->endShareScreenWindowByAgora(), 0);
    EXPECT_FALSE(engine().state().screenCapture);

    // The engine's failure code is returned unchanged.
    media().setResultCode(Operation::StartScreenCapture, -5);
    EXPECT_EQ(agora()->beginShareScreenWindowByAgora({ 0, 0, 800, 600 }), -5);
    media().setResultCode(Operation::StartScreenCapture, 0);
    // With no displays, the capture is refused with InvalidArgument and never reaches the engine.
    screens->setScreens(std::vector<Rect> {});
    EXPECT_EQ(agora()->beginShareScreenWindowByAgora({ 0, 0, 800, 600 }), RtcError::InvalidArgument);
    EXPECT_FALSE(engine().state().screenCapture) << "captured without a display";
    media().setResultCode(Operation::StopScreenCapture, -1);
    // The stop returns the engine's result code.
    EXPECT_EQ(agora()->stopShareScreenWindowByAgora(nullptr), -1);
}

TEST_F(AgoraManagerTest, EventsReachTheLatestRegisteredCallbacks)
{
    std::vector<std::string> seen;
    agora()->setBlockDidJoinedOfUid([&](std::uint64_t uid) { seen.push_back("old joined " + std::to_string(uid)); });
    // A second room's registration replaces the first one's.
    agora()->setBlockDidJoinedOfUid([&](std::uint64_t uid) { seen.push_back("joined " + std::to_string(uid)); });
    agora()->setBlockFirstRemoteVideoDecodedOfUid(
        [&](std::uint64_t uid, Size size) { seen.push_back("frame " + std::to_string(uid) + " " + std::to_string(int(size.width))); });
    agora()->setBlockDidRemoteMicrophoneEnabled(
        [&](bool muted, const std::string& uid) { seen.push_back("mic " + uid + " " + std::to_string(muted)); });
    agora()->setBlockDidRemoteUserVideoMuted(
        [&](std::uint64_t uid, bool muted) { seen.push_back("video " + std::to_string(uid) + " " + std::to_string(muted)); });
    agora()->setBlockDidRejoinChannel(
        [&](std::uint64_t uid, const std::string& channel) { seen.push_back("rejoined " + channel + " " + std::to_string(uid)); });
    startLesson();

    // A simulated participant's join, first frame, audio mute and video mute each reach their
    // callback, in this order.
    auto student = media().participant(2002);
    student.join(kChannel);
    settle();
    student.muteAudio(true);
    student.muteVideo(true);
    // Rejoining reports the channel and the local uid 1001.
    media().rejoinLocalUser();
    settle();
    EXPECT_EQ(seen,
        (std::vector<std::string> { "joined 2002", "frame 2002 640", "mic 2002 1", "video 2002 1", "rejoined lesson-42 1001" }));
    EXPECT_TRUE(log().contains("远端视频解码 SIZE ---- > 640.000000 --- 480.000000"));
    EXPECT_TRUE(log().contains("远端用户暂停/重新发送视频回调------ 1"));

    // Without a callback the event is dropped, after its log line.
    student.drop();
    settle();
    EXPECT_TRUE(log().contains("远端用户离开频道 ---- 》 2002"));
}

TEST_F(AgoraManagerTest, LocalVideoVideoSizeAndMicrophoneEventsAreForwardedThroughTheRegistrations)
{
    std::vector<std::string> seen;
    agora()->didLocalVideoEnabled(
        [&](bool enabled, std::uint64_t uid) { seen.push_back("local video " + std::to_string(enabled) + " " + std::to_string(uid)); });
    agora()->didRemoteVideoSizeChange([&](std::uint64_t uid, Size size) {
        seen.push_back("size " + std::to_string(uid) + " " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    });
    agora()->didMicrophoneEnabled([&](bool enabled) { seen.push_back("microphone " + std::to_string(enabled)); });
    agora()->initializeAgoraEngine();
    auto& kit = *agora()->agoraKit();
    // The delegate overloads are called directly with the engine. The rotation 90 is not passed
    // on.
    agora()->didLocalVideoEnabled(kit, false, 1001);
    agora()->videoSizeChanged(kit, 2002, { 320, 240 }, 90);
    agora()->didMicrophoneEnabled(kit, true);
    EXPECT_EQ(seen, (std::vector<std::string> { "local video 0 1001", "size 2002 320x240", "microphone 1" }));
    // Each forwarded event also leaves its log line.
    EXPECT_TRUE(log().contains("关闭/启用本地视频功能 -- 0 -- uid == 1001"));
    EXPECT_TRUE(log().contains("本地或远端视频大小和旋转信息发生改变回调 uid - 2002----- w 320.000000, h 240.000000"));
}

TEST_F(AgoraManagerTest, NetworkQualityPassesTransmitAsZeroWhenEitherSideIsOutOfRange)
{
    std::vector<std::array<std::int64_t, 3>> seen;
    agora()->setBlockNetworkQuality([&](std::uint64_t uid, int tx, int rx) { seen.push_back({ std::int64_t(uid), tx, rx }); });
    startLesson();
    struct Case {
        int tx, rx, forwardedTx, forwardedRx;
    } cases[] = { { 3, 7, 0, 7 }, { 7, 2, 0, 2 }, { 2, 4, 2, 4 }, { 6, 6, 6, 6 } };
    for (const auto& c : cases) {
        seen.clear();
        media().setNetworkQuality(1001, c.tx, c.rx);
        // Two seconds bring exactly one report.
        advance(2);
        ASSERT_EQ(seen.size(), 1u);
        // The report set for 1001 is forwarded with uid 0.
        EXPECT_EQ(seen[0], (std::array<std::int64_t, 3> { 0, c.forwardedTx, c.forwardedRx })) << c.tx << "/" << c.rx;
    }
}

TEST_F(AgoraManagerTest, NetworkProbeSortsTheLinkQualityIntoThreeAnswers)
{
    struct Case {
        int quality;
        const char* answer;
    } cases[] = { { 1, "support 1" }, { 4, "support 4" }, { 5, "no 5" }, { 6, "no 6" }, { 0, "unknown 0" } };
    for (const auto& c : cases) {
        std::vector<std::string> answers;
        media().setLastmileQuality(c.quality);
        agora()->networkStautsSupportLesson([&](int q) { answers.push_back("support " + std::to_string(q)); },
            [&](int q) { answers.push_back("no " + std::to_string(q)); },
            [&](int q) { answers.push_back("unknown " + std::to_string(q)); });
        // After two seconds exactly one answer has come and the last-mile test is off. Four more
        // seconds bring no second answer.
        advance(2);
        EXPECT_EQ(answers, std::vector<std::string> { c.answer });
        EXPECT_FALSE(engine().state().lastmileTesting) << "the test was left running";
        advance(4);
        EXPECT_EQ(answers.size(), 1u);
    }

    media().setResultCode(Operation::EnableLastmileTest, -1);
    std::vector<int> supported;
    // Only the support callback is given; the other two are null.
    agora()->networkStautsSupportLesson([&](int q) { supported.push_back(q); }, nullptr, nullptr);
    EXPECT_EQ(supported, std::vector<int> { 1 }) << "a refused test counts as good enough, at once";
    // Running the probe also binds the lesson, so the channel name is kChannel.
    EXPECT_EQ(agora()->channelName(), kChannel) << "the probe binds the lesson";
}

} // namespace
