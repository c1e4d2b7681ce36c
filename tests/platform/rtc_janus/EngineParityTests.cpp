// The simulated media service and the networked one must behave alike where
// the rooms rely on it: one table of cases runs against each.
#include "platform/rtc/RtcBackend.h"
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "tests/platform/rtc_janus/JanusTestFixture.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace platform;
using testsupport::RecordingRtcDelegate;

namespace {

// What a case does to the other user, on either service.
class RemoteUser {
public:
    // The destructor is virtual because cases hold the other user through a
    // unique_ptr<RemoteUser>, and NetworkedRemote's destructor must run to shut its engine down.
    virtual ~RemoteUser() = default;
    virtual void join(const std::string& channel) = 0;
    virtual void leave() = 0;
    virtual void muteAudio(bool muted) = 0;
    virtual void muteVideo(bool muted) = 0;
    // Turning the camera on or off is reported as "cameraOn", apart from muteVideo, which is
    // reported as "videoMuted".
    virtual void enableVideo(bool enabled) = 0;
    // The size of the pictures he sends (his large stream).
    virtual void sendVideoAt(Size size) = 0;
};

class SimulatedRemote final : public RemoteUser {
public:
    // Holds the shared simulated service's participant for uid; every call forwards to it, with
    // sendVideoAt mapped to setVideoSize.
    explicit SimulatedRemote(std::uint64_t uid)
        : m_user(SimulatedMediaService::shared()->participant(uid))
    {
    }
    void join(const std::string& channel) override { m_user.join(channel); }
    void leave() override { m_user.leave(); }
    void muteAudio(bool muted) override { m_user.muteAudio(muted); }
    void muteVideo(bool muted) override { m_user.muteVideo(muted); }
    void enableVideo(bool enabled) override { m_user.enableVideo(enabled); }
    void sendVideoAt(Size size) override { m_user.setVideoSize(size); }

private:
    SimulatedMediaParticipant m_user;
};

class NetworkedRemote final : public RemoteUser {
public:
    // A second engine on the same media server plays the other user and reports to its own
    // delegate, which the tests never read. m_delegate is declared before m_engine, so it is
    // constructed first and already exists when the initializer list passes it to the engine.
    NetworkedRemote(SfuAddress address, std::uint64_t uid)
        : m_engine(std::make_shared<JanusRtcEngine>(std::move(address), "app", m_delegate))
        , m_uid(uid)
    {
        // Video is enabled here, as SetUp does for this side, so both sides start with video on.
        m_engine->enableVideo();
    }
    // Runs when a case's remote is reset, which TearDown does before shutting down this side's
    // engine.
    ~NetworkedRemote() override { m_engine->shutDown(); }
    // Joins with the uid given at construction and an empty third argument, as this side's own
    // joins do.
    void join(const std::string& channel) override { m_engine->joinChannel("key", channel, {}, m_uid, nullptr); }
    void leave() override { m_engine->leaveChannel(nullptr); }
    void muteAudio(bool muted) override { m_engine->muteLocalAudioStream(muted); }
    void muteVideo(bool muted) override { m_engine->muteLocalVideoStream(muted); }
    void enableVideo(bool enabled) override { m_engine->enableLocalVideo(enabled); }
    void sendVideoAt(Size size) override
    {
        RtcVideoEncoderConfiguration configuration;
        configuration.dimensions = size;
        // Only the dimensions matter to the tests; the frame rate and bitrate are the same values
        // the settings test passes.
        configuration.frameRate = 15;
        configuration.bitrate = 400;
        m_engine->setVideoEncoderConfiguration(configuration);
    }

private:
    std::shared_ptr<RecordingRtcDelegate> m_delegate { std::make_shared<RecordingRtcDelegate>() };
    std::shared_ptr<JanusRtcEngine> m_engine;
    std::uint64_t m_uid;
};

struct SimulatedKit {
    // A compile-time switch read by if constexpr in the fixture, so each kit compiles only its own
    // branch of SetUp, makeRemote and eventually.
    static constexpr bool kNetworked = false;
};
struct NetworkedKit {
    static constexpr bool kNetworked = true;
};

template<typename Kit>
class EngineParityTest : public testsupport::JanusTestFixture {
protected:
    void SetUp() override
    {
        // Only the networked kit runs JanusTestFixture's own setup and builds an engine at its
        // address(). The simulated kit goes straight to ProcessFixture::SetUp and takes the
        // process's shared engine.
        if constexpr (Kit::kNetworked) {
            JanusTestFixture::SetUp();
            engine = std::make_shared<JanusRtcEngine>(address(), "app", delegate);
        } else {
            ProcessFixture::SetUp();
            engine = RtcEngine::sharedEngine("app", delegate);
        }
        // Both kits enable video before any case runs.
        engine->enableVideo();
    }
    void TearDown() override
    {
        // The other user is released first, so a networked remote shuts down before this side's
        // engine does.
        remote.reset();
        // Only a JanusRtcEngine needs shutDown; the shared simulated engine is simply released.
        if (auto networked = std::dynamic_pointer_cast<JanusRtcEngine>(engine))
            networked->shutDown();
        engine.reset();
        ProcessFixture::TearDown();
    }

    // Cases store the result in `remote`, so TearDown releases it before the engine.
    std::unique_ptr<RemoteUser> makeRemote(std::uint64_t uid)
    {
        if constexpr (Kit::kNetworked)
            return std::make_unique<NetworkedRemote>(address(), uid);
        else
            return std::make_unique<SimulatedRemote>(uid);
    }
    // Waits for `done`: in real time on the network, on the manual clock in-process.
    bool eventually(const std::function<bool()>& done)
    {
        // On the network the wait is bounded by waitUntil with a limit of 20.
        if constexpr (Kit::kNetworked) {
            return waitUntil(done, 20);
        } else {
            // In process, the loop runs at most 100 steps of 0.1 s of manual time, 10 s in all,
            // and stops as soon as done() holds.
            for (int step = 0; step < 100 && !done(); ++step)
                advance(0.1);
            // The condition is checked once more, so a condition met on the last step still
            // counts.
            return done();
        }
    }
    bool sees(const std::string& event)
    {
        return eventually([&] { return delegate->has(event); });
    }

    std::shared_ptr<RecordingRtcDelegate> delegate { std::make_shared<RecordingRtcDelegate>() };
    std::shared_ptr<RtcEngine> engine;
    std::unique_ptr<RemoteUser> remote;
};

using Kits = ::testing::Types<SimulatedKit, NetworkedKit>;
TYPED_TEST_SUITE(EngineParityTest, Kits);

// What the other user does, and what this side hears of it.
struct RemoteCase {
    // The name SCOPED_TRACE shows when the step fails.
    const char* what;
    std::function<void(RemoteUser&)> act;
    // The event line this side's delegate must record afterwards, in the form "<event> <uid>
    // <flag>".
    const char* heard;
};

TYPED_TEST(EngineParityTest, JoinOrderAndTheOtherUsersMuteFlagsArriveAlike)
{
    std::string channel = this->uniqueRoom("parity");
    // One already there, then this side, then the news in order.
    this->remote = this->makeRemote(707);
    this->remote->join(channel);
    ASSERT_EQ(this->engine->joinChannel("key", channel, {}, 808, nullptr), RtcError::Ok);
    // This side's own join is confirmed first, with the channel and its uid.
    ASSERT_TRUE(this->sees("join " + channel + " 808"));
    ASSERT_TRUE(this->sees("joinedOf 707")) << testing::PrintToString(this->delegate->events);

    // The steps run in order and build on each other: each "back", "unmuted" or "on" row undoes
    // the row before it, and leaving comes last. Every heard string differs from the others, so an
    // event from an earlier step cannot satisfy a later one.
    const RemoteCase cases[] = {
        { "microphone muted", [](RemoteUser& user) { user.muteAudio(true); }, "audioMuted 707 1" },
        { "microphone back", [](RemoteUser& user) { user.muteAudio(false); }, "audioMuted 707 0" },
        { "camera muted", [](RemoteUser& user) { user.muteVideo(true); }, "videoMuted 707 1" },
        { "camera unmuted", [](RemoteUser& user) { user.muteVideo(false); }, "videoMuted 707 0" },
        { "camera off", [](RemoteUser& user) { user.enableVideo(false); }, "cameraOn 707 0" },
        { "camera on", [](RemoteUser& user) { user.enableVideo(true); }, "cameraOn 707 1" },
        { "left", [](RemoteUser& user) { user.leave(); }, "offline 707 0" },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.what);
        step.act(*this->remote);
        // On failure the whole event list is printed.
        EXPECT_TRUE(this->sees(step.heard)) << testing::PrintToString(this->delegate->events);
    }
}

TYPED_TEST(EngineParityTest, DeviceListsChoicesAndStreamTypesAnswerAlike)
{
    for (auto type : { RtcDeviceType::VideoCapture, RtcDeviceType::AudioRecording, RtcDeviceType::AudioPlayout }) {
        SCOPED_TRACE(static_cast<int>(type));
        auto devices = this->engine->enumerateDevices(type);
        // Every later check uses front() and back(), so an empty list stops the case for that kind
        // of device.
        ASSERT_FALSE(devices.empty()) << "every kind lists at least one device";
        for (const auto& device : devices) {
            EXPECT_EQ(device.type, type);
            EXPECT_FALSE(device.deviceId.empty());
            EXPECT_FALSE(device.deviceName.empty());
        }
        // Before a choice the first is current; an unknown id changes nothing.
        EXPECT_EQ(this->engine->getDeviceInfo(type), devices.front());
        EXPECT_EQ(this->engine->setDevice(type, "no such device"), RtcError::InvalidArgument);
        EXPECT_EQ(this->engine->getDeviceInfo(type), devices.front());
        // A listed one becomes current.
        EXPECT_EQ(this->engine->setDevice(type, devices.back().deviceId), RtcError::Ok);
        // When only one device is listed, back() is front(), so this still holds.
        EXPECT_EQ(this->engine->getDeviceInfo(type), devices.back());
    }

    std::string channel = this->uniqueRoom("parity-stream");
    // A joined remote user is needed for the per-user stream calls below.
    this->remote = this->makeRemote(717);
    this->remote->join(channel);
    ASSERT_EQ(this->engine->joinChannel("key", channel, {}, 818, nullptr), RtcError::Ok);
    ASSERT_TRUE(this->sees("joinedOf 717"));
    // Both streams are there on both; no third kind.
    EXPECT_EQ(this->engine->setRemoteVideoStream(717, RtcRemoteVideoStreamType::High), RtcError::Ok);
    // 7 names no stream type, so the call is refused.
    EXPECT_EQ(this->engine->setRemoteVideoStream(717, static_cast<RtcRemoteVideoStreamType>(7)), RtcError::InvalidArgument);
    EXPECT_EQ(this->engine->setRemoteVideoStream(717, RtcRemoteVideoStreamType::Low), RtcError::Ok);
    EXPECT_EQ(this->engine->muteRemoteVideoStream(717, true), RtcError::Ok);
    EXPECT_EQ(this->engine->muteAllRemoteVideoStreams(true), RtcError::Ok);
    // 401 is refused and 150 accepted, so the accepted range goes past 100 but not as far as 401.
    EXPECT_EQ(this->engine->adjustRecordingSignalVolume(401), RtcError::InvalidArgument);
    EXPECT_EQ(this->engine->adjustRecordingSignalVolume(150), RtcError::Ok);

    // Volume reports every 200 ms name this side (0) and the other user.
    EXPECT_EQ(this->engine->enableAudioVolumeIndication(5, 3, false), RtcError::InvalidArgument);
    ASSERT_EQ(this->engine->enableAudioVolumeIndication(200, 3, false), RtcError::Ok);
    // Moves the manual clock one interval ahead; eventually() then keeps waiting until a report
    // has been recorded.
    this->advance(0.2);
    ASSERT_TRUE(this->eventually([&] { return this->delegate->count("volumes ") > 0; }));
    // Searching from the back picks the latest report; the assertion above makes sure one has been
    // recorded before it is dereferenced.
    auto report = *std::find_if(this->delegate->events.rbegin(), this->delegate->events.rend(),
        [](const std::string& event) { return event.rfind("volumes ", 0) == 0; });
    // rfind(prefix, 0) == 0 is a prefix test: this side is listed first, under uid 0.
    EXPECT_EQ(report.rfind("volumes 0:", 0), 0u) << report;
    EXPECT_NE(report.find(" 717:"), std::string::npos) << report;
    // The count taken after switching off must not grow during one more second.
    ASSERT_EQ(this->engine->enableAudioVolumeIndication(0, 3, false), RtcError::Ok);
    int reports = this->delegate->count("volumes ");
    this->advance(1);
    EXPECT_EQ(this->delegate->count("volumes "), reports) << "switched off, no more reports";
}

// Settings an engine takes but cannot wholly apply are answered alike: a
// stereo audio profile is sent in mono (its bitrate applied), and no encoder
// here keeps a minimum bitrate or frame rate.
TYPED_TEST(EngineParityTest, SettingsNotWhollyAppliedAreAnsweredAlike)
{
    struct AudioCase {
        int profile;
        int scenario;
        int answer;
    };
    // Each row gives a profile, a scenario and the answer expected from setAudioProfile. Profile 6
    // or -1, or scenario 6, is InvalidArgument, while profiles 3 and 5 answer NotSupported.
    const AudioCase audio[] = {
        { 0, 0, RtcError::Ok },
        { 4, 5, RtcError::Ok },
        { 3, 0, RtcError::NotSupported },
        { 5, 1, RtcError::NotSupported },
        { 6, 0, RtcError::InvalidArgument },
        { -1, 0, RtcError::InvalidArgument },
        { 1, 6, RtcError::InvalidArgument },
    };
    for (const auto& c : audio)
        EXPECT_EQ(this->engine->setAudioProfile(c.profile, c.scenario), c.answer) << c.profile << ", " << c.scenario;

    struct EncoderCase {
        const char* what;
        std::int64_t minBitrate;
        std::int64_t minFrameRate;
        int answer;
    };
    // Both -1 and 0 mean no floor and are accepted; a positive minimum bitrate or frame rate
    // answers NotSupported.
    const EncoderCase encoder[] = {
        { "no floors (the lesson's -1)", -1, -1, RtcError::Ok },
        { "no floors (0)", 0, 0, RtcError::Ok },
        { "a minimum bitrate", 200, -1, RtcError::NotSupported },
        { "a minimum frame rate", -1, 5, RtcError::NotSupported },
    };
    for (const auto& c : encoder) {
        RtcVideoEncoderConfiguration configuration;
        // Size, frame rate and bitrate are the same in every row, so only the floors decide the
        // answer.
        configuration.dimensions = Size { 320, 240 };
        configuration.frameRate = 15;
        configuration.bitrate = 400;
        configuration.minBitrate = c.minBitrate;
        configuration.minFrameRate = c.minFrameRate;
        EXPECT_EQ(this->engine->setVideoEncoderConfiguration(configuration), c.answer) << c.what;
    }
}

// The small stream is half the large one's width and height: pictures
// already arriving change size when the other stream is asked for.
TYPED_TEST(EngineParityTest, SmallStreamIsHalfTheSizeOfTheLargeOne)
{
    std::string channel = this->uniqueRoom("parity-small");
    this->remote = this->makeRemote(727);
    // The large stream is set to 320×240 before the join; half of each side gives the 160×120
    // expected below.
    this->remote->sendVideoAt(Size { 320, 240 });
    this->remote->join(channel);
    ASSERT_EQ(this->engine->joinChannel("key", channel, {}, 828, nullptr), RtcError::Ok);
    // Waits for the first picture from user 727, whatever its size.
    ASSERT_TRUE(this->eventually([&] { return this->delegate->count("firstRemote 727 ") > 0; }))
        << testing::PrintToString(this->delegate->events);

    // The media server may forward the small stream first, until the large
    // one's first whole picture has come: what counts is the size pictures
    // settle at.
    ASSERT_EQ(this->engine->setRemoteVideoStream(727, RtcRemoteVideoStreamType::Low), RtcError::Ok);
    // eventually() lets pictures of the old size pass before the size settles at 160×120.
    EXPECT_TRUE(this->eventually([&] { return this->delegate->latestSize(727) == "160x120"; }))
        << testing::PrintToString(this->delegate->events);
    ASSERT_EQ(this->engine->setRemoteVideoStream(727, RtcRemoteVideoStreamType::High), RtcError::Ok);
    // Asking for High again must bring the size back to the large stream's 320×240.
    EXPECT_TRUE(this->eventually([&] { return this->delegate->latestSize(727) == "320x240"; }))
        << testing::PrintToString(this->delegate->events);
}

} // namespace
