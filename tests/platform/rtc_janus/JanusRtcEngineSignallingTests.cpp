#include "platform/rtc/RtcBackend.h"
#include "platform/rtc/janus/JanusRtcBackend.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "tests/platform/rtc_janus/JanusTestFixture.h"
#include "tests/platform/rtc_janus/RecordingRtcDelegate.h"

#include <gtest/gtest.h>

using platform::JanusRtcEngine;
namespace RtcError = platform::RtcError;
using testsupport::RecordingRtcDelegate;

namespace {

// Two participants in one process: engines made directly, each with a
// delegate that records what it hears.
class JanusEngineSignallingTest : public testsupport::JanusTestFixture {
protected:
    struct Participant {
        std::shared_ptr<RecordingRtcDelegate> delegate { std::make_shared<RecordingRtcDelegate>() };
        std::shared_ptr<JanusRtcEngine> engine;
    };

    Participant participant()
    {
        Participant made;
        made.engine = std::make_shared<JanusRtcEngine>(address(), "app", made.delegate);
        return made;
    }

    bool joined(Participant& p, const std::string& channel, std::uint64_t uid, const std::string& key = "key")
    {
        if (p.engine->joinChannel(key, channel, {}, uid, nullptr) != RtcError::Ok)
            return false;
        return waitUntil([&] { return p.delegate->has("join " + channel + " " + std::to_string(uid)); });
    }
};

TEST_F(JanusEngineSignallingTest, ParticipantsHearOfEachOtherAndOfLeaving)
{
    auto a = participant();
    auto b = participant();
    std::string channel = uniqueRoom("lesson");
    ASSERT_TRUE(joined(a, channel, 11));
    ASSERT_TRUE(joined(b, channel, 22));

    // The one already there is announced after the join; the newcomer is announced to him.
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has("joinedOf 11") && a.delegate->has("joinedOf 22"); }));
    EXPECT_LT(std::find(b.delegate->events.begin(), b.delegate->events.end(), "join " + channel + " 22"),
        std::find(b.delegate->events.begin(), b.delegate->events.end(), "joinedOf 11"));

    // Mutes travel as the participant's state.
    ASSERT_EQ(a.engine->muteLocalVideoStream(true), RtcError::Ok);
    ASSERT_EQ(a.engine->muteLocalAudioStream(true), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has("videoMuted 11 1") && b.delegate->has("audioMuted 11 1"); }));
    ASSERT_EQ(a.engine->muteLocalVideoStream(false), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has("videoMuted 11 0"); }));

    // A newcomer hears of a state that is already set.
    auto c = participant();
    ASSERT_TRUE(joined(c, channel, 33));
    EXPECT_TRUE(waitUntil([&] { return c.delegate->has("audioMuted 11 1"); }));
    EXPECT_FALSE(c.delegate->has("videoMuted 11 1"));

    bool left = false;
    ASSERT_EQ(a.engine->leaveChannel([&] { left = true; }), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return left && b.delegate->has("offline 11 0") && c.delegate->has("offline 11 0"); }));
    EXPECT_EQ(a.engine->leaveChannel(nullptr), RtcError::LeaveChannelRejected);
}

TEST_F(JanusEngineSignallingTest, MuteWhileJoiningReachesTheOthers)
{
    auto a = participant();
    auto b = participant();
    std::string channel = uniqueRoom("early");
    ASSERT_TRUE(joined(a, channel, 11));
    ASSERT_EQ(b.engine->joinChannel("key", channel, {}, 22, nullptr), RtcError::Ok);
    ASSERT_EQ(b.engine->muteLocalAudioStream(true), RtcError::Ok);
    ASSERT_TRUE(waitUntil([&] { return b.delegate->has("join " + channel + " 22"); }));
    ASSERT_EQ(b.engine->enableLocalVideo(false), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return a.delegate->has("audioMuted 22 1") && a.delegate->has("cameraOn 22 0"); }));
}

TEST_F(JanusEngineSignallingTest, WrongKeyIsAFailedJoin)
{
    auto a = participant();
    auto b = participant();
    std::string channel = uniqueRoom("locked", "right");
    ASSERT_TRUE(joined(a, channel, 11, "right"));

    ASSERT_EQ(b.engine->joinChannel("wrong", channel, {}, 22, nullptr), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has("error " + std::to_string(RtcError::JoinChannelRejected)); }));
    EXPECT_EQ(b.engine->joinPhase(), JanusRtcEngine::JoinPhase::Idle);
    EXPECT_FALSE(a.delegate->has("joinedOf 22"));
    // The engine can join again afterwards.
    EXPECT_TRUE(joined(b, channel, 22, "right"));
}

TEST_F(JanusEngineSignallingTest, RefusesBadCallsAndEverythingAfterDestroy)
{
    auto backend = std::make_shared<platform::JanusRtcBackend>(address());
    platform::RtcBackend::setCurrent(backend);
    auto delegate = std::make_shared<RecordingRtcDelegate>();
    auto engine = platform::RtcEngine::sharedEngine("app", delegate);
    EXPECT_EQ(platform::RtcEngine::sharedEngine("app", delegate), engine);
    EXPECT_EQ(engine->joinChannel("k", "", {}, 1, nullptr), RtcError::InvalidChannelName);
    EXPECT_EQ(engine->adjustPlaybackSignalVolume(401), RtcError::InvalidArgument);
    EXPECT_EQ(engine->startScreenCaptureByDisplayId(1, { 0, 0, 0, 10 }, {}), RtcError::InvalidArgument);
    EXPECT_EQ(engine->setDevice(platform::RtcDeviceType::AudioPlayout, "nope"), RtcError::InvalidArgument);
    EXPECT_FALSE(engine->enumerateDevices(platform::RtcDeviceType::VideoCapture).empty());

    platform::RtcEngine::destroy();
    EXPECT_EQ(engine->joinChannel("k", "c", {}, 1, nullptr), RtcError::NotInitialized);
    EXPECT_EQ(engine->muteLocalAudioStream(true), RtcError::NotInitialized);
    EXPECT_TRUE(engine->enumerateDevices(platform::RtcDeviceType::VideoCapture).empty());
    EXPECT_NE(platform::RtcEngine::sharedEngine("app", delegate), engine);
    platform::RtcBackend::setCurrent(nullptr);
}

// The server going away drops everyone; once it is back the engine joins
// again by itself and says so.
TEST_F(JanusEngineSignallingTest, ServerGoingAwayDropsUsersAndRejoinsWhenBack)
{
    auto a = participant();
    auto b = participant();
    std::string channel = uniqueRoom("flaky");
    ASSERT_TRUE(joined(a, channel, 11));
    ASSERT_TRUE(joined(b, channel, 22));
    ASSERT_TRUE(waitUntil([&] { return a.delegate->has("joinedOf 22"); }));

    server().stop();
    EXPECT_TRUE(waitUntil([&] { return a.delegate->has("offline 22 1"); }, 15));
    ASSERT_TRUE(server().start()) << server().log();
    advance(JanusRtcEngine::kRejoinInterval);
    EXPECT_TRUE(waitUntil([&] { return a.delegate->has("rejoin " + channel + " 11"); }));
    advance(JanusRtcEngine::kRejoinInterval);
    EXPECT_TRUE(waitUntil([&] { return a.delegate->count("joinedOf 22") == 2; }));
}

TEST_F(JanusEngineSignallingTest, LastmileProbeGradesTheServer)
{
    auto a = participant();
    ASSERT_EQ(a.engine->enableLastmileTest(), RtcError::Ok);
    advance(JanusRtcEngine::kLastmileInterval);
    EXPECT_TRUE(waitUntil([&] { return a.delegate->count("lastmile ") == 1; }));
    EXPECT_TRUE(a.delegate->has("lastmile 1") || a.delegate->has("lastmile 2")) << a.delegate->events.back();
    ASSERT_EQ(a.engine->disableLastmileTest(), RtcError::Ok);
    advance(JanusRtcEngine::kLastmileInterval);
    waitUntil([] { return false; }, 0.2);
    EXPECT_EQ(a.delegate->count("lastmile "), 1);
}

} // namespace
