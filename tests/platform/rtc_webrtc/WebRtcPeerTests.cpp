/*
 * Tests a publisher and a subscriber connected directly over loopback, with no server between
 * them. The fixture creates both peers, runs offer and answer through their callbacks while
 * polling with waitUntil, and stores every decoded frame in m_lastFrame and m_frames. Checks
 * sample the camera test pattern at the centres of its bars, look for a solid colour at three
 * points, or hold the frame count flat over a pause. Pure helpers are covered too: mapping
 * loudness to a volume, and fitting a screen region into a largest size.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/webrtc/FrameTimeStamp.h"
#include "platform/rtc/webrtc/ScreenRegionGrab.h"
#include "platform/rtc/webrtc/SoundLevel.h"
#include "platform/rtc/webrtc/VideoCaptureDevices.h"
#include "platform/rtc/webrtc/WebRtcNetwork.h"
#include "platform/rtc/webrtc/WebRtcPublisher.h"
#include "platform/rtc/webrtc/WebRtcSession.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// Two users whose tints lie far apart, so a picture tells them apart.
constexpr std::uint64_t kUid = 751;
constexpr std::uint64_t kOtherUid = 1126;
// Used both as the publisher's dimensions and as the only frame size showsTestPattern accepts.
const Size kSize { 320, 180 };

// How far apart two colours are: the largest difference of one channel.
int colourDistance(std::uint32_t a, std::uint32_t b)
{
    int distance = 0;
    // Shifts 0, 8 and 16 are blue, green and red; alpha is left out, so only the visible colour is
    // compared.
    for (int shift : { 0, 8, 16 })
        distance = std::max(distance, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return distance;
}

// Whether the frame shows the user's test pattern: the middle of each
// colour bar below the id band (the time stamp sits at the top), within
// the tolerance of a lossy codec.
bool showsTestPattern(const VideoFrame& frame, std::uint64_t uid, int testSource = 1)
{
    // A frame of any other size is rejected outright, so a 200 by 150 screen frame never passes as
    // the pattern.
    if (frame.width != kSize.width || frame.height != kSize.height)
        return false;
    // For the 180-row frame this is row 162, well below the id band across the middle and the time
    // stamp at the top.
    int y = frame.height * 9 / 10;
    for (int bar = 0; bar < 7; ++bar) {
        // The centre of each of seven equal bars: with a width of 320, bar 0 samples x = 22 and
        // bar 6 samples x = 13 * 320 / 14 = 297.
        int x = (2 * bar + 1) * frame.width / 14;
        // The expected colour comes from the same generator the publisher draws with, for this
        // user and test source.
        auto expected = CameraTestPattern::framePixel(uid, kSize, x, y, RtcVideoSource::Camera, testSource);
        // Any channel more than 40 off fails the frame; VP8 compression shifts colours by less
        // than that in the middle of a bar.
        if (colourDistance(frame.pixel(x, y), expected) > 40)
            return false;
    }
    return true;
}

bool showsColour(const VideoFrame& frame, std::uint32_t colour)
{
    // The centre and two opposite off-centre points must all match, within 30 per channel.
    for (auto [fx, fy] : { std::pair { 0.5, 0.5 }, { 0.25, 0.75 }, { 0.75, 0.25 } }) {
        int x = static_cast<int>(frame.width * fx);
        int y = static_cast<int>(frame.height * fy);
        if (colourDistance(frame.pixel(x, y), colour) > 30)
            return false;
    }
    return true;
}

class WebRtcPeerTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // Media stays on loopback.
        WebRtcNetwork::setLocalAddresses({ "127.0.0.1" });
    }

    void TearDown() override
    {
        // Each peer is closed before its pointer is dropped, so the frame handler, which captures
        // this fixture, stops before the fixture goes away.
        if (m_publisher)
            m_publisher->close();
        if (m_subscriber)
            m_subscriber->close();
        m_publisher.reset();
        m_subscriber.reset();
        ProcessFixture::TearDown();
    }

    // 320 by 180 at 15 frames a second and 600 kbps; stamp asks for the capture time to be written
    // into the top rows of each frame.
    PublisherSettings settings(bool stamp = false)
    {
        PublisherSettings settings;
        settings.uid = kUid;
        settings.dimensions = kSize;
        settings.frameRate = 15;
        settings.bitrateKbps = 600;
        settings.stampCaptureTime = stamp;
        return settings;
    }

    // Offer, answer and the answer back, directly between the two peers.
    void connect(const PublisherSettings& publisherSettings)
    {
        m_publisher = WebRtcPublisher::create(publisherSettings);
        m_subscriber = WebRtcSubscriber::create();
        // The handler is set before negotiating so that the first decoded frame is counted.
        m_subscriber->setFrameHandler([this](std::shared_ptr<const VideoFrame> frame) {
            m_lastFrame = frame;
            ++m_frames;
        });
        negotiate();
    }

    // One round of offer and answer between the two peers.
    void negotiate()
    {
        std::optional<std::string> offer;
        std::optional<std::string> answer;
        // The outer optional stays empty until the callback runs; the inner one holds the failure
        // text, or nothing on success.
        std::optional<std::optional<std::string>> answerSet;
        std::string error;
        m_publisher->createOffer([&](std::optional<std::string> sdp, std::string failure) {
            offer = sdp;
            error = failure;
        });
        // An ASSERT here leaves only this helper, so callers wrap connect and negotiate in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(waitUntil([&] { return offer || !error.empty(); })) << "no offer";
        ASSERT_TRUE(offer) << error;
        EXPECT_NE(offer->find("VP8"), std::string::npos);
        // The answer is built without any separate candidate exchange, so the offer must already
        // hold its gathered candidates.
        EXPECT_NE(offer->find("a=candidate"), std::string::npos) << "the offer carries its candidates";
        m_subscriber->acceptOffer(*offer, [&](std::optional<std::string> sdp, std::string failure) {
            answer = sdp;
            error = failure;
        });
        ASSERT_TRUE(waitUntil([&] { return answer || !error.empty(); })) << "no answer";
        ASSERT_TRUE(answer) << error;
        m_publisher->setAnswer(*answer, [&](std::optional<std::string> failure) { answerSet = failure; });
        ASSERT_TRUE(waitUntil([&] { return answerSet.has_value(); }));
        ASSERT_FALSE(*answerSet) << **answerSet;
    }

    // Waits for a frame arriving from now on that satisfies `wanted`.
    bool waitForFrame(const std::function<bool(const VideoFrame&)>& wanted, double seconds = 10)
    {
        // Only a frame pointer different from the one held at the start counts, so a frame that
        // arrived earlier is never judged. If frames replace each other between polls, only the
        // latest one is tested.
        std::shared_ptr<const VideoFrame> seen = m_lastFrame;
        return waitUntil([&] {
            if (m_lastFrame == seen)
                return false;
            seen = m_lastFrame;
            return wanted(*seen);
        }, seconds);
    }

    std::shared_ptr<WebRtcPublisher> m_publisher;
    std::shared_ptr<WebRtcSubscriber> m_subscriber;
    std::shared_ptr<const VideoFrame> m_lastFrame;
    int m_frames { 0 };
};

TEST_F(WebRtcPeerTest, SubscriberDecodesThePublishersTestPattern)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }))
        << "frames seen: " << m_frames;
    // Another user's pattern is told apart.
    EXPECT_FALSE(showsTestPattern(*m_lastFrame, kOtherUid));
    // The id band across the middle is black around the digits.
    EXPECT_LT(colourDistance(m_lastFrame->pixel(5, static_cast<int>(kSize.height / 2)), 0xFF000000), 40);
}

TEST_F(WebRtcPeerTest, CaptureTimeStampSurvivesTheCodec)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings(true)));
    std::optional<std::int64_t> stamp;
    ASSERT_TRUE(waitForFrame([&](const VideoFrame& frame) {
        stamp = FrameTimeStamp::read(frame);
        return stamp.has_value();
    })) << "frames seen: " << m_frames;
    // The stamp and nowMillis share one clock, so the difference is the delay from capture to
    // decode, which must lie between 0 and 5 seconds.
    std::int64_t delay = FrameTimeStamp::nowMillis() - *stamp;
    EXPECT_GE(delay, 0);
    EXPECT_LT(delay, 5000);
    // The stamp covers the top rows only; the bars below still show.
    EXPECT_TRUE(showsTestPattern(*m_lastFrame, kUid));
}

TEST_F(WebRtcPeerTest, VideoSendingOffStopsFramesAndOnResumesThem)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame&) { return true; }));

    m_publisher->setVideoSending(false);
    // What was already on its way arrives; after that nothing does.
    waitUntil([] { return false; }, 0.6);
    int before = m_frames;
    waitUntil([] { return false; }, 1.0);
    EXPECT_EQ(m_frames, before);

    m_publisher->setVideoSending(true);
    EXPECT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }));
}

TEST_F(WebRtcPeerTest, CameraClosedCapturesNothingAndReopensOnTheChosenSourceAndUser)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }));
    EXPECT_TRUE(m_publisher->isCameraOpen());

    // An empty device with the camera closed; the count checks below show that capture stops as
    // well.
    m_publisher->setCamera(false, {}, kUid);
    EXPECT_FALSE(m_publisher->isCameraOpen());
    waitUntil([] { return false; }, 0.6);
    int before = m_frames;
    waitUntil([] { return false; }, 1.0);
    EXPECT_EQ(m_frames, before);

    // Opened again on the second test source, for another user.
    m_publisher->setCamera(true, std::string(VideoCaptureDevices::kTestSourcePrefix) + "2", 77);
    EXPECT_TRUE(m_publisher->isCameraOpen());
    EXPECT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, 77, 2); }));
}

TEST_F(WebRtcPeerTest, AMirroredCameraIsSentFlipped)
{
    auto mirrored = settings();
    mirrored.mirrored = true;
    ASSERT_NO_FATAL_FAILURE(connect(mirrored));
    // Flipped left to right, the bars run in reverse order.
    EXPECT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid, 2); }));
}

TEST_F(WebRtcPeerTest, ScreenSourceReplacesTheCameraUntilCleared)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }));

    constexpr std::uint32_t kScreenColour = 0xFF3070C0;
    int grabs = 0;
    m_publisher->setScreenSource(
        [&]() -> std::optional<VideoFrame> {
            // Grabs are made on the main thread.
            EXPECT_TRUE(RunLoop::main().isMainThread());
            ++grabs;
            VideoFrame screen;
            screen.width = 200;
            screen.height = 150;
            // Every one of the 200 * 150 pixels gets the same colour, so any sampled point must
            // show it.
            screen.pixels.assign(200 * 150, kScreenColour);
            return screen;
        },
        10, 600);
    ASSERT_TRUE(waitForFrame([&](const VideoFrame& frame) { return showsColour(frame, kScreenColour); }));
    EXPECT_GT(grabs, 0);
    // The screen goes out at its own size, not the camera's.
    EXPECT_EQ(m_lastFrame->width, 200);
    EXPECT_EQ(m_lastFrame->height, 150);

    m_publisher->clearScreenSource();
    EXPECT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }));
}

TEST_F(WebRtcPeerTest, SharedScreenRegionShowsItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }));

    // A window filling the shared region, at the display's top left: the
    // region counts down from the display's top edge.
    const double top = Screen::mainScreen()->frame().maxY();
    // In these coordinates the display's top edge is at maxY, so a window 180 high whose origin is
    // at top - 180 touches that edge at x = 0.
    auto window = create<Window>(Rect { 0, top - 180, 320, 180 }, WindowStyle::Borderless);
    window->setBackgroundColor(Color::rgb255(200, 40, 60));
    window->makeKeyAndOrderFront();
    m_publisher->setScreenSource(screenRegionGrab(1, { 0, 0, 320, 180 }, { 1280, 960 }), 10, 600);
    // 0xFFC8283C is the window's background, red 200, green 40, blue 60, at full alpha.
    EXPECT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsColour(frame, 0xFFC8283C); }));
}

TEST(SoundLevelTest, LoudnessInDecibelsMapsOntoTheVolumeScale)
{
    struct Case {
        std::optional<double> decibels;
        int volume;
    };
    // The cases match 255 * 10^(dB / 20), rounded. For example, -20 dB gives 0.1 * 255 = 25.5,
    // which becomes 26. No level gives 0, and levels above 0 dB clamp to 255.
    for (auto c : { Case { std::nullopt, 0 }, Case { -200.0, 0 }, Case { -20.0, 26 }, Case { -6.0, 128 },
             Case { 0.0, 255 }, Case { 3.0, 255 } })
        EXPECT_EQ(volumeOfLevel(c.decibels), c.volume) << c.decibels.value_or(-1000);
}

TEST(ScreenRegionFitTest, ABigRegionShrinksToFitWithItsProportionsAndASmallOneKeepsItsSize)
{
    struct Case {
        int width, height;
        Size largest;
        int expectedWidth, expectedHeight;
    };
    // 2560 by 1440 takes the smaller scale, min(1280/2560, 960/1440) = 0.5, giving 1280 by 720.
    // 1000 by 2000 takes 0.48, giving 480 by 960. 640 by 480 already fits and stays as it is. 635
    // by 475 also fits, but its odd sides drop to the even 634 by 474.
    for (auto c : { Case { 2560, 1440, { 1280, 960 }, 1280, 720 }, Case { 1000, 2000, { 1280, 960 }, 480, 960 },
             Case { 640, 480, { 1280, 960 }, 640, 480 }, Case { 635, 475, { 1280, 960 }, 634, 474 } }) {
        VideoFrame frame { c.width, c.height, std::vector<std::uint32_t>(static_cast<std::size_t>(c.width) * c.height) };
        // Left half red, right half blue: the shrunk picture keeps the halves.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                frame.pixels[static_cast<std::size_t>(y) * c.width + x] = x < c.width / 2 ? 0xFFFF0000u : 0xFF0000FFu;
        auto fitted = fittedInto(frame, c.largest);
        EXPECT_EQ(fitted.width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.height, c.expectedHeight) << c.width << "x" << c.height;
        // A quarter and three quarters across lie inside the red and blue halves, so the scaled
        // picture must keep each half's colour there.
        EXPECT_EQ(fitted.pixel(fitted.width / 4, fitted.height / 2), 0xFFFF0000u);
        EXPECT_EQ(fitted.pixel(fitted.width * 3 / 4, fitted.height / 2), 0xFF0000FFu);
    }
}

TEST_F(WebRtcPeerTest, PublisherPreviewShowsWhatTheCameraCaptures)
{
    // No subscriber and no negotiation: the preview comes straight from capture.
    m_publisher = WebRtcPublisher::create(settings(true));
    std::shared_ptr<const VideoFrame> preview;
    m_publisher->setLocalFrameHandler([&](std::shared_ptr<const VideoFrame> frame) { preview = frame; });
    ASSERT_TRUE(waitUntil([&] { return preview != nullptr; }));
    EXPECT_TRUE(showsTestPattern(*preview, kUid));
    // settings(true) turned stamping on, so the preview already carries the capture time.
    EXPECT_TRUE(FrameTimeStamp::read(*preview));
}

TEST_F(WebRtcPeerTest, StatsReportTheConnection)
{
    m_subscriber = WebRtcSubscriber::create();
    std::optional<TransportStats> before;
    m_subscriber->requestStats([&](TransportStats stats) { before = stats; });
    ASSERT_TRUE(waitUntil([&] { return before.has_value(); }));
    // Before any negotiation, the stats report no connection.
    EXPECT_FALSE(before->connected);

    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame&) { return true; }));
    std::optional<TransportStats> sent;
    std::optional<TransportStats> received;
    m_publisher->requestStats([&](TransportStats stats) { sent = stats; });
    m_subscriber->requestStats([&](TransportStats stats) { received = stats; });
    ASSERT_TRUE(waitUntil([&] { return sent && received; }));
    EXPECT_TRUE(sent->connected);
    EXPECT_TRUE(received->connected);
    EXPECT_GT(sent->bitrate, 0);
    EXPECT_GT(received->bitrate, 0);
    // Packet loss is reported as a fraction between 0 and 1.
    EXPECT_GE(received->packetLoss, 0);
    EXPECT_LE(received->packetLoss, 1);
}

TEST_F(WebRtcPeerTest, MalformedDescriptionsReportAnError)
{
    // Cases: empty text, text that is not SDP, a session with no media section, and a video
    // section without ICE or fingerprint lines.
    const std::vector<std::string> malformed {
        "",
        "hello",
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n",
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
        "c=IN IP4 0.0.0.0\r\na=rtpmap:96 VP8/90000\r\na=sendonly\r\na=mid:0\r\n",
    };
    for (const auto& text : malformed) {
        auto subscriber = WebRtcSubscriber::create();
        std::optional<std::string> error;
        subscriber->acceptOffer(text, [&](std::optional<std::string> sdp, std::string failure) {
            EXPECT_FALSE(sdp);
            error = failure;
        });
        ASSERT_TRUE(waitUntil([&] { return error.has_value(); })) << text;
        EXPECT_FALSE(error->empty()) << text;

        auto publisher = WebRtcPublisher::create(settings());
        std::optional<std::string> offer;
        // An offer is made first so that the publisher waits for an answer. value_or keeps the
        // wait from hanging if the offer fails.
        publisher->createOffer([&](std::optional<std::string> sdp, std::string) { offer = sdp.value_or("failed"); });
        ASSERT_TRUE(waitUntil([&] { return offer.has_value(); }));
        std::optional<std::optional<std::string>> answerError;
        publisher->setAnswer(text, [&](std::optional<std::string> failure) { answerError = failure; });
        ASSERT_TRUE(waitUntil([&] { return answerError.has_value(); })) << text;
        EXPECT_TRUE(answerError->has_value()) << text;
    }
}

TEST_F(WebRtcPeerTest, AnswerBeforeAnyOfferIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    // A fresh publisher that never makes an offer. The answer below answers m_publisher's offer
    // and is given to this one instead.
    auto publisher = WebRtcPublisher::create(settings());
    std::optional<std::optional<std::string>> error;
    // A well-formed answer, but this publisher made no offer.
    auto subscriber = WebRtcSubscriber::create();
    std::optional<std::string> offer;
    m_publisher->createOffer([&](std::optional<std::string> sdp, std::string) { offer = sdp.value_or(""); });
    ASSERT_TRUE(waitUntil([&] { return offer.has_value(); }));
    std::optional<std::string> answer;
    subscriber->acceptOffer(*offer, [&](std::optional<std::string> sdp, std::string) { answer = sdp.value_or(""); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    publisher->setAnswer(*answer, [&](std::optional<std::string> failure) { error = failure; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_TRUE(error->has_value());
}

TEST_F(WebRtcPeerTest, SecondOfferRenegotiatesWithoutStoppingTheVideo)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame&) { return true; }));
    // A second round of offer and answer on the running pair; frames must keep showing the pattern
    // afterwards.
    ASSERT_NO_FATAL_FAILURE(negotiate());
    EXPECT_TRUE(waitForFrame([](const VideoFrame& frame) { return showsTestPattern(frame, kUid); }));
}

TEST_F(WebRtcPeerTest, MissingElementIsNamedInTheError)
{
    std::string error;
    auto session = WebRtcSession::create(
        "webrtcbin name=webrtc videotestsrc ! nosuchencoder ! webrtc.", WebRtcSession::Direction::SendOnly, error);
    EXPECT_FALSE(session);
    // The error text names the element that could not be made.
    EXPECT_NE(error.find("nosuchencoder"), std::string::npos) << error;
}

TEST_F(WebRtcPeerTest, ClosingDuringNegotiationDropsEveryCallback)
{
    // Closed at once, let go at once, and let go a moment into negotiating.
    for (double lifetime : { -1.0, 0.0, 0.05 }) {
        int calls = 0;
        {
            auto publisher = WebRtcPublisher::create(settings());
            auto subscriber = WebRtcSubscriber::create();
            publisher->setLocalFrameHandler([&](std::shared_ptr<const VideoFrame>) { ++calls; });
            publisher->createOffer([&](std::optional<std::string>, std::string) { ++calls; });
            publisher->requestStats([&](TransportStats) { ++calls; });
            subscriber->acceptOffer("v=0\r\n", [&](std::optional<std::string>, std::string) { ++calls; });
            subscriber->setFrameHandler([&](std::shared_ptr<const VideoFrame>) { ++calls; });
            if (lifetime < 0) {
                publisher->close();
                subscriber->close();
                publisher->close();
            } else if (lifetime > 0) {
                waitUntil([] { return false; }, lifetime);
            }
        }
        // No callback may run after the peers are gone. When they went immediately, none may have
        // run at all.
        int atEnd = calls;
        waitUntil([] { return false; }, 0.5);
        EXPECT_EQ(calls, atEnd) << lifetime;
        if (lifetime <= 0) {
            EXPECT_EQ(calls, 0) << lifetime;
        }
    }
}

TEST_F(WebRtcPeerTest, FramesStopAtCloseWhileMediaFlows)
{
    ASSERT_NO_FATAL_FAILURE(connect(settings()));
    ASSERT_TRUE(waitForFrame([](const VideoFrame&) { return true; }));
    int frames = m_frames;
    // Closing must stop frames even while media flows; the count must not change over the
    // following half second.
    m_subscriber->close();
    m_publisher->close();
    waitUntil([] { return false; }, 0.5);
    EXPECT_EQ(m_frames, frames);
}

} // namespace
