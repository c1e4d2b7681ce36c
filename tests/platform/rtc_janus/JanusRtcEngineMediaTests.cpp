#include "platform/foundation/RunLoop.h"
#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "platform/rtc/webrtc/VideoCaptureDevices.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "tests/platform/rtc_janus/JanusTestFixture.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace platform;
using testsupport::RecordingRtcDelegate;

namespace {

constexpr Size kFrame { 320, 240 };
constexpr std::uint32_t kShareLeft = 0xFFE02020;
constexpr std::uint32_t kShareRight = 0xFF2040E0;

bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Real media between two engines of this process through the private
// server: B's bound view shows what A sends.
class JanusEngineMediaTest : public testsupport::JanusTestFixture {
protected:
    struct Participant {
        std::shared_ptr<RecordingRtcDelegate> delegate { std::make_shared<RecordingRtcDelegate>() };
        std::shared_ptr<JanusRtcEngine> engine;
    };

    void SetUp() override
    {
        JanusTestFixture::SetUp();
        Application::shared().finishLaunching();
        window = create<Window>(Rect { 0, 0, kFrame.width, kFrame.height }, WindowStyle::Borderless);
        window->setBackgroundColor(Color::rgb255(10, 20, 30));
        window->makeKeyAndOrderFront();
        view = create<View>(Rect { 0, 0, kFrame.width, kFrame.height });
        window->contentView()->addSubview(view);
    }

    // What a participant does before joining.
    enum class BeforeJoining { Nothing, Preview, MuteMicrophone };

    Participant participant(std::uint64_t uid, const std::string& channel, BeforeJoining before = BeforeJoining::Nothing)
    {
        Participant made;
        made.engine = std::make_shared<JanusRtcEngine>(address(), "app", made.delegate);
        if (before == BeforeJoining::Preview) {
            EXPECT_EQ(made.engine->startPreview(), RtcError::Ok);
        }
        RtcVideoEncoderConfiguration encoder;
        encoder.dimensions = kFrame;
        encoder.frameRate = 15;
        encoder.bitrate = 800;
        made.engine->setVideoEncoderConfiguration(encoder);
        made.engine->enableVideo();
        if (before == BeforeJoining::MuteMicrophone)
            made.engine->muteLocalAudioStream(true);
        EXPECT_EQ(made.engine->joinChannel("key", channel, {}, uid, nullptr), RtcError::Ok);
        EXPECT_TRUE(waitUntil([&] { return made.delegate->has("join " + channel + " " + std::to_string(uid)); }));
        return made;
    }

    std::shared_ptr<Image> snapshot(Window& shown)
    {
        auto path = tempDir() / ("view-" + std::to_string(++snapshots) + ".png");
        EXPECT_TRUE(renderWindowToPng(shown, path, 1));
        lastSnapshot = path;
        return Image::fromFile(path);
    }

    // The share of sample points (a grid, clear of edges between colours)
    // where the view shows what `expected` says, within codec tolerance.
    double matching(Window& shown, const std::function<std::uint32_t(int x, int y)>& expected)
    {
        auto image = snapshot(shown);
        if (!image)
            return 0;
        int samples = 0;
        int matches = 0;
        for (int y = 12; y < image->size().height; y += 24)
            for (int x = 11; x < image->size().width; x += 23) {
                auto want = expected(x, y);
                // Only points whose neighbours agree: a codec blurs edges.
                if (expected(x - 4, y) != want || expected(x + 4, y) != want || expected(x, y - 4) != want
                    || expected(x, y + 4) != want)
                    continue;
                ++samples;
                matches += near(image->pixelAt(x, y), want, 48);
            }
        return samples ? static_cast<double>(matches) / samples : 0;
    }

    // Waits, rendering now and then, until the view shows `expected`.
    bool showsEventually(const std::function<std::uint32_t(int, int)>& expected, double seconds = 20)
    {
        return showsEventually(*window, expected, seconds);
    }
    bool showsEventually(Window& target, const std::function<std::uint32_t(int, int)>& expected, double seconds = 20)
    {
        double best = 0;
        bool shown = waitUntil(
            [&] {
                waitUntil([] { return false; }, 0.2);
                best = std::max(best, matching(target, expected));
                return best >= 0.9;
            },
            seconds);
        if (!shown)
            ADD_FAILURE() << "best match " << best << ", last snapshot " << lastSnapshot;
        return shown;
    }

    static std::shared_ptr<Window> plainWindow(Rect frame, std::uint32_t colour)
    {
        auto made = create<Window>(frame, WindowStyle::Borderless);
        made->setBackgroundColor(Color::rgb255(static_cast<int>((colour >> 16) & 0xFF),
            static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)));
        made->makeKeyAndOrderFront();
        return made;
    }

    // Pictures from a sender keep arriving at the receiver.
    bool framesFlow(JanusRtcEngine& receiver, std::uint64_t uid, double seconds = 10)
    {
        auto before = receiver.framesDecoded(uid);
        return waitUntil([&] { return receiver.framesDecoded(uid) > before + 3; }, seconds);
    }

    // Pictures from a sender stop arriving: none for a second.
    bool framesStop(JanusRtcEngine& receiver, std::uint64_t uid, double seconds = 10)
    {
        return waitUntil(
            [&] {
                auto before = receiver.framesDecoded(uid);
                pause(1);
                return receiver.framesDecoded(uid) == before;
            },
            seconds);
    }

    void pause(double seconds)
    {
        waitUntil([] { return false; }, seconds);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> view;
    int snapshots { 0 };
    std::filesystem::path lastSnapshot;
};

TEST_F(JanusEngineMediaTest, BoundViewShowsTheOtherSideUntilMutedSharedOrGone)
{
    std::string channel = uniqueRoom("media");
    auto a = participant(101, channel);
    auto b = participant(202, channel);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 101"); }));
    ASSERT_EQ(b.engine->setupRemoteVideo(RtcVideoCanvas { 101, view, RtcRenderMode::Hidden }), RtcError::Ok);

    // A's test pattern, decoded and drawn into B's view.
    ASSERT_TRUE(waitUntil([&] { return b.delegate->latestSize(101) == "320x240"; }, 30)) << server().log();
    ASSERT_TRUE(showsEventually([](int x, int y) { return CameraTestPattern::framePixel(101, kFrame, x, y); }));

    // A's own camera, fitted into a wider view with bars and mirrored.
    auto localWindow = create<Window>(Rect { 0, 300, 400, 240 }, WindowStyle::Borderless);
    localWindow->makeKeyAndOrderFront();
    auto localView = create<View>(Rect { 0, 0, 400, 240 });
    localWindow->contentView()->addSubview(localView);
    ASSERT_EQ(a.engine->setupLocalVideo(RtcVideoCanvas { 0, localView, RtcRenderMode::Fit }), RtcError::Ok);
    ASSERT_EQ(a.engine->setLocalRenderMode(RtcRenderMode::Fit, RtcVideoMirrorMode::Enabled), RtcError::Ok);
    EXPECT_GT(a.delegate->count("firstLocal "), 0);
    EXPECT_TRUE(showsEventually(*localWindow, [](int x, int y) {
        if (x < 40 || x >= 360)
            return 0xFF000000u;
        return CameraTestPattern::framePixel(101, kFrame, 319 - (x - 40), y);
    }));

    // Both sides grade their links.
    advance(JanusRtcEngine::kQualityInterval);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->count("quality 0 ") > 0 && b.delegate->count("quality 101 ") > 0; }));

    // Muted, nothing more comes, and the view shows no stale picture.
    ASSERT_EQ(a.engine->muteLocalVideoStream(true), RtcError::Ok);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("videoMuted 101 1"); }));
    pause(1);
    auto decoded = b.engine->framesDecoded(101);
    pause(1.5);
    EXPECT_EQ(b.engine->framesDecoded(101), decoded);
    EXPECT_TRUE(showsEventually([](int, int) { return 0xFF0A141Eu; }, 2));

    // The shared region replaces the camera.
    ASSERT_EQ(a.engine->muteLocalVideoStream(false), RtcError::Ok);
    // A's screen has two windows side by side in the shared region.
    auto leftWindow = plainWindow(Rect { 600, 100, 320, 480 }, kShareLeft);
    auto rightWindow = plainWindow(Rect { 920, 100, 320, 480 }, kShareRight);
    // The region counts down from the display's top edge.
    const double fromTop = Screen::mainScreen()->frame().maxY() - 580;
    ASSERT_EQ(a.engine->startScreenCaptureByDisplayId(1, Rect { 600, fromTop, 640, 480 }, { { 1280, 960 }, 8, 0 }), RtcError::Ok);
    EXPECT_TRUE(showsEventually([](int x, int) { return x < kFrame.width / 2 ? kShareLeft : kShareRight; }));

    ASSERT_EQ(a.engine->leaveChannel(nullptr), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has("offline 101 0"); }));
}

TEST_F(JanusEngineMediaTest, CameraSwitchedOffIsClosedAndTheChosenOneIsWhatOthersSee)
{
    // Made at preview time, before the user id is known.
    std::string channel = uniqueRoom("camera");
    auto a = participant(303, channel, BeforeJoining::Preview);
    auto b = participant(404, channel);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 303"); }));
    ASSERT_EQ(b.engine->setupRemoteVideo(RtcVideoCanvas { 303, view, RtcRenderMode::Hidden }), RtcError::Ok);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->latestSize(303) == "320x240"; }, 30)) << server().log();
    ASSERT_TRUE(showsEventually([](int x, int y) { return CameraTestPattern::framePixel(303, kFrame, x, y); }));
    EXPECT_TRUE(a.engine->isCameraOpen());

    // Without a real camera the machine offers two test sources.
    auto cameras = a.engine->enumerateDevices(RtcDeviceType::VideoCapture);
    if (VideoCaptureDevices::testSourceOf(cameras.front().deviceId) != 0) {
        ASSERT_EQ(cameras.size(), 2u);
        ASSERT_EQ(a.engine->setDevice(RtcDeviceType::VideoCapture, cameras[1].deviceId), RtcError::Ok);
        EXPECT_EQ(a.engine->getDeviceInfo(RtcDeviceType::VideoCapture)->deviceId, cameras[1].deviceId);
        EXPECT_TRUE(showsEventually(
            [](int x, int y) { return CameraTestPattern::framePixel(303, kFrame, x, y, RtcVideoSource::Camera, 2); }));
    }
    EXPECT_EQ(a.engine->setDevice(RtcDeviceType::VideoCapture, "/dev/null"), RtcError::InvalidArgument);

    // Switched off, the device is closed and nothing is captured.
    ASSERT_EQ(a.engine->enableLocalVideo(false), RtcError::Ok);
    EXPECT_FALSE(a.engine->isCameraOpen());
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("cameraOn 303 0"); })) << testing::PrintToString(b.delegate->events);
    ASSERT_EQ(a.engine->enableLocalVideo(true), RtcError::Ok);
    EXPECT_TRUE(a.engine->isCameraOpen());
    EXPECT_TRUE(framesFlow(*b.engine, 303));
}

TEST_F(JanusEngineMediaTest, PagedOffRemoteVideoIsNoLongerReceived)
{
    std::string channel = uniqueRoom("paging");
    auto a = participant(505, channel);
    auto b = participant(606, channel);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 505"); }));
    ASSERT_TRUE(framesFlow(*b.engine, 505, 30)) << server().log();

    // One tile paged off: the server stops sending, the decoder stops.
    ASSERT_EQ(b.engine->muteRemoteVideoStream(505, true), RtcError::Ok);
    pause(1);
    auto decoded = b.engine->framesDecoded(505);
    pause(1.5);
    EXPECT_EQ(b.engine->framesDecoded(505), decoded);
    ASSERT_EQ(b.engine->muteRemoteVideoStream(505, false), RtcError::Ok);
    EXPECT_TRUE(framesFlow(*b.engine, 505));

    // All remote videos off, the same; and back on.
    ASSERT_EQ(b.engine->muteAllRemoteVideoStreams(true), RtcError::Ok);
    pause(1);
    decoded = b.engine->framesDecoded(505);
    pause(1.5);
    EXPECT_EQ(b.engine->framesDecoded(505), decoded);
    ASSERT_EQ(b.engine->muteAllRemoteVideoStreams(false), RtcError::Ok);
    EXPECT_TRUE(framesFlow(*b.engine, 505));

    // Paged off and on in quick succession, as a pager flipping through
    // pages does: the last choice holds, whichever request reaches the
    // server first.
    for (bool lastOff : { true, false }) {
        for (int flip = 0; flip < 9; ++flip)
            ASSERT_EQ(b.engine->muteRemoteVideoStream(505, flip % 2 == 0), RtcError::Ok);
        ASSERT_EQ(b.engine->muteRemoteVideoStream(505, lastOff), RtcError::Ok);
        if (lastOff) {
            EXPECT_TRUE(framesStop(*b.engine, 505)) << log().joined();
        } else {
            EXPECT_TRUE(framesFlow(*b.engine, 505)) << log().joined();
        }
    }
}

// A subscription that the server or the network breaks is made again: the
// receiver sees the sender again, and nobody leaves or joins on the way.
TEST_F(JanusEngineMediaTest, BrokenSubscriptionIsMadeAgainAndPicturesComeBack)
{
    using Fault = testsupport::JanusServer::SubscriptionFault;
    std::uint64_t sender = 900;
    for (auto [fault, name] : { std::pair { Fault::HangUp, "connection hung up" }, std::pair { Fault::Detach, "handle detached" } }) {
        SCOPED_TRACE(name);
        std::string channel = uniqueRoom("broken-subscription");
        auto a = participant(++sender, channel);
        auto b = participant(sender + 50, channel);
        ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf " + std::to_string(sender)); }));
        ASSERT_TRUE(framesFlow(*b.engine, sender, 30)) << server().log();

        ASSERT_GT(server().breakSubscriptions(channel, std::to_string(sender), fault), 0) << server().log();
        EXPECT_TRUE(framesStop(*b.engine, sender));
        // The receiver's room looks at its subscriptions on the run loop's clock.
        auto before = b.engine->framesDecoded(sender);
        EXPECT_TRUE(waitUntil(
            [&] {
                advance(0.25);
                pause(0.1);
                return b.engine->framesDecoded(sender) > before + 3;
            },
            60))
            << log().joined();
        EXPECT_TRUE(log().contains("the subscription to " + std::to_string(sender) + " is made again")) << log().joined();
        EXPECT_EQ(b.delegate->count("offline " + std::to_string(sender) + " "), 0);
        EXPECT_EQ(b.delegate->count("joinedOf " + std::to_string(sender)), 1);
    }
}

// Each publisher sends a small stream beside the large one; a receiver
// that asks for it gets pictures of half the width and height, and the
// large ones again when it asks for those.
TEST_F(JanusEngineMediaTest, SmallStreamAskedForArrivesAtHalfTheSize)
{
    std::string channel = uniqueRoom("small-stream");
    auto a = participant(707, channel);
    auto b = participant(808, channel);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 707"); }));
    Size received;
    b.engine->setRemoteFrameObserver([&](std::uint64_t uid, const VideoFrame& frame) {
        if (uid == 707)
            received = { static_cast<double>(frame.width), static_cast<double>(frame.height) };
    });
    auto keepsArrivingAt = [&](Size size) {
        bool reached = waitUntil([&] { return received == size; }, 20);
        EXPECT_TRUE(reached) << "last picture " << received.width << "x" << received.height << "\n" << server().log();
        return reached && framesFlow(*b.engine, 707) && received == size;
    };
    EXPECT_TRUE(keepsArrivingAt(kFrame));

    ASSERT_EQ(b.engine->setRemoteVideoStream(707, RtcRemoteVideoStreamType::Low), RtcError::Ok);
    EXPECT_TRUE(keepsArrivingAt(Size { kFrame.width / 2, kFrame.height / 2 }));
    ASSERT_EQ(b.engine->setRemoteVideoStream(707, RtcRemoteVideoStreamType::High), RtcError::Ok);
    EXPECT_TRUE(keepsArrivingAt(kFrame));

    // Switched back and forth, as a layout that moves a tile between the
    // stage and the strip does: each switch brings pictures of its size,
    // and they keep coming.
    for (auto type : { RtcRemoteVideoStreamType::Low, RtcRemoteVideoStreamType::High, RtcRemoteVideoStreamType::Low,
             RtcRemoteVideoStreamType::High }) {
        bool low = type == RtcRemoteVideoStreamType::Low;
        SCOPED_TRACE(low ? "low" : "high");
        ASSERT_EQ(b.engine->setRemoteVideoStream(707, type), RtcError::Ok);
        ASSERT_TRUE(keepsArrivingAt(low ? Size { kFrame.width / 2, kFrame.height / 2 } : kFrame)) << log().joined();
    }
}

// A task that runs the main loop itself (a menu tracking the mouse, a
// drag, a wait for an answer) holds up no one's pictures: those handed over
// by the media thread while the main thread was busy come in the inner loop.
TEST_F(JanusEngineMediaTest, PicturesKeepComingWhileATaskRunsTheMainLoop)
{
    std::string channel = uniqueRoom("nested-loop");
    auto a = participant(111, channel);
    auto b = participant(222, channel);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 111"); }));
    ASSERT_TRUE(framesFlow(*b.engine, 111, 30)) << server().log();

    auto before = b.engine->framesDecoded(111);
    std::optional<bool> innerLoopSawPictures;
    dispatchMain([&] {
        innerLoopSawPictures
            = RunLoop::main().runUntil([&] { return b.engine->framesDecoded(111) > before + 3; }, 10);
    });
    // The main thread is busy while the next picture is handed over: its
    // delivery waits behind the task.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(waitUntil([&] { return innerLoopSawPictures.has_value(); }, 20));
    EXPECT_TRUE(*innerLoopSawPictures) << log().joined();
}

// A microphone muted before joining (nothing of it has reached the peer
// yet) is still offered as it will be sent: the server takes the offer and
// the others see the participant.
TEST_F(JanusEngineMediaTest, MutedBeforeJoiningIsSeenAndHeardOnceUnmuted)
{
    std::string channel = uniqueRoom("muted");
    auto a = participant(101, channel, BeforeJoining::MuteMicrophone);
    auto b = participant(202, channel);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 101"); }));
    ASSERT_EQ(b.engine->setupRemoteVideo(RtcVideoCanvas { 101, view, RtcRenderMode::Hidden }), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->latestSize(101) == "320x240"; }, 30)) << server().log();
    EXPECT_FALSE(log().contains("refused")) << log().joined();
    ASSERT_EQ(a.engine->muteLocalAudioStream(false), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has("audioMuted 101 0"); }));
}

} // namespace
