#include "platform/rtc/RtcBackend.h"
#include "platform/rtc/janus/JanusRtcBackend.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "platform/rtc/janus/JanusSession.h"
#include "tests/platform/rtc_janus/JanusTestFixture.h"
#include "tests/support/rtc/RecordingRtcDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    void pause(double seconds)
    {
        waitUntil([] { return false; }, seconds);
    }

    // Sends a request to the video rooms as whoever holds the room's secret
    // (here its key); true when the room obeyed.
    ::testing::AssertionResult asRoomOwner(platform::JanusSession::Json body)
    {
        body["secret"] = "key";
        auto admin = std::make_shared<platform::JanusSession>(address());
        std::optional<std::string> started;
        admin->start([&](std::string error) { started = error; });
        if (!waitUntil([&] { return started.has_value(); }))
            return ::testing::AssertionFailure() << "no session";
        std::optional<std::uint64_t> handle;
        admin->attach("janus.plugin.videoroom", [&](std::uint64_t id, std::string) { handle = id; });
        if (!waitUntil([&] { return handle.has_value(); }))
            return ::testing::AssertionFailure() << "no handle";
        std::optional<platform::JanusSession::Reply> reply;
        admin->message(*handle, body, std::nullopt, [&](platform::JanusSession::Reply r) { reply = std::move(r); });
        bool answered = waitUntil([&] { return reply.has_value(); });
        admin->destroy();
        if (!answered || !reply->ok())
            return ::testing::AssertionFailure() << (answered ? reply->error : "no answer");
        return ::testing::AssertionSuccess();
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

// A refused join is reported (the error, and the local link as down) and
// tried again after a pause, until the channel is left.
TEST_F(JanusEngineSignallingTest, WrongKeyIsReportedAndTriedAgainUntilLeft)
{
    auto a = participant();
    auto b = participant();
    std::string channel = uniqueRoom("locked", "right");
    ASSERT_TRUE(joined(a, channel, 11, "right"));

    ASSERT_EQ(b.engine->joinChannel("wrong", channel, {}, 22, nullptr), RtcError::Ok);
    std::string refused = "error " + std::to_string(RtcError::JoinChannelRejected);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->has(refused) && b.delegate->has("quality 0 6 6"); }));
    EXPECT_EQ(b.engine->joinPhase(), JanusRtcEngine::JoinPhase::Joining);
    advance(JanusRtcEngine::kRejoinInterval);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->count(refused) == 2; }));
    EXPECT_FALSE(a.delegate->has("joinedOf 22"));

    // Left while waiting: no more tries, and the engine can join again.
    ASSERT_EQ(b.engine->leaveChannel(nullptr), RtcError::Ok);
    EXPECT_EQ(b.engine->joinPhase(), JanusRtcEngine::JoinPhase::Idle);
    advance(JanusRtcEngine::kLongestRejoinInterval);
    pause(0.3);
    EXPECT_EQ(b.delegate->count(refused), 2);
    EXPECT_TRUE(joined(b, channel, 22, "right"));
}

// A join made while the server is down succeeds, as a first join, once it is back.
TEST_F(JanusEngineSignallingTest, JoinWhileTheServerIsDownSucceedsOnceItIsBack)
{
    auto a = participant();
    std::string channel = uniqueRoom("early");
    server().stop();
    ASSERT_EQ(a.engine->joinChannel("key", channel, {}, 11, nullptr), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return a.delegate->has("error " + std::to_string(RtcError::JoinChannelRejected)); }));
    ASSERT_TRUE(server().start()) << server().log();
    EXPECT_TRUE(waitUntil(
        [&] {
            advance(JanusRtcEngine::kRejoinInterval);
            return a.delegate->has("join " + channel + " 11");
        },
        15));
    EXPECT_FALSE(a.delegate->has("rejoin " + channel + " 11"));
}

// A user whose earlier session still holds his id in the room (a program
// that died) gets in as soon as that place frees.
TEST_F(JanusEngineSignallingTest, SameUserGetsInOnceHisEarlierPlaceFrees)
{
    auto earlier = participant();
    auto later = participant();
    std::string channel = uniqueRoom("twice");
    ASSERT_TRUE(joined(earlier, channel, 11));
    ASSERT_EQ(later.engine->joinChannel("key", channel, {}, 11, nullptr), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return later.delegate->has("error " + std::to_string(RtcError::JoinChannelRejected)); }));
    EXPECT_TRUE(log().contains("(436)"));
    // Whether the server has user 11 in the room; nothing while it does not say.
    auto serverHoldsTheId = [&]() -> std::optional<bool> {
        auto ids = server().participants(channel);
        if (!ids)
            return std::nullopt;
        return std::find(ids->begin(), ids->end(), "11") != ids->end();
    };
    EXPECT_EQ(serverHoldsTheId(), true);

    // The earlier session ends on the server some time after the shut-down
    // (its end is sent without waiting): the tries go on, one pause after
    // another, and one made once the place is free gets in.
    earlier.engine->shutDown();
    ASSERT_TRUE(waitUntil([&] { return serverHoldsTheId() == false; }))
        << "the server never freed the earlier place";
    EXPECT_TRUE(waitUntil([&] {
        advance(JanusRtcEngine::kRejoinInterval);
        return later.delegate->has("join " + channel + " 11");
    }));
}

// Put out of the room, or the room closed (and made again), a participant
// joins again by himself, and the others see him again.
TEST_F(JanusEngineSignallingTest, PutOutOrClosedRoomIsJoinedAgain)
{
    for (std::string request : { "kick", "destroy" }) {
        SCOPED_TRACE(request);
        auto a = participant();
        auto b = participant();
        std::string channel = uniqueRoom("out");
        ASSERT_TRUE(joined(a, channel, 11));
        ASSERT_TRUE(joined(b, channel, 22));
        ASSERT_TRUE(waitUntil([&] { return a.delegate->has("joinedOf 22"); }));

        platform::JanusSession::Json body { { "request", request }, { "room", channel } };
        if (request == "kick")
            body["id"] = "22";
        ASSERT_TRUE(asRoomOwner(body));
        // A closed room is made again by whoever organises the lesson.
        if (request == "destroy") {
            ASSERT_TRUE(server().createRoom(channel, "key"));
        }

        bool back = false;
        for (int i = 0; i < 10 && !back; ++i) {
            advance(JanusRtcEngine::kLongestRejoinInterval);
            back = waitUntil(
                [&] { return b.delegate->has("rejoin " + channel + " 22") && a.delegate->count("joinedOf 22") == 2; }, 1.5);
        }
        EXPECT_TRUE(back) << log().joined();
    }
}

// Put out by whoever hands out the credentials, a participant asks for a
// fresh access before joining again (asking again after a pause while none
// comes); put out again soon after, he waits longer than the shortest pause.
TEST_F(JanusEngineSignallingTest, PutOutParticipantTakesAFreshAccessBeforeJoiningAgain)
{
    auto a = participant();
    auto b = participant();
    int asked = 0;
    bool grant = false;
    b.engine->setAccessRenewal([&](std::function<void(std::optional<platform::SfuAddress>)> done) {
        ++asked;
        done(grant ? std::optional(address()) : std::nullopt);
    });
    std::string channel = uniqueRoom("renew");
    ASSERT_TRUE(joined(a, channel, 11));
    ASSERT_TRUE(joined(b, channel, 22));
    ASSERT_TRUE(waitUntil([&] { return a.delegate->has("joinedOf 22"); }));
    std::string refused = "error " + std::to_string(RtcError::JoinChannelRejected);
    // Lets the engines try again (a try that comes before the server has let
    // the old place go is refused and made again) until `done` holds.
    auto untilBack = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 10; ++i) {
            advance(JanusRtcEngine::kLongestRejoinInterval);
            if (waitUntil(done, 1.5))
                return true;
        }
        return false;
    };

    ASSERT_TRUE(asRoomOwner({ { "request", "kick" }, { "room", channel }, { "id", "22" } }));
    ASSERT_TRUE(waitUntil([&] { return b.delegate->count(refused) == 1; }));
    advance(JanusRtcEngine::kRejoinInterval);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(b.delegate->count(refused), 2) << "no access is reported as a failed try";
    grant = true;
    EXPECT_TRUE(untilBack([&] { return b.delegate->has("rejoin " + channel + " 22") && a.delegate->count("joinedOf 22") >= 2; }));
    EXPECT_GE(asked, 2);

    // Put out again at once: the pause before asking has doubled.
    int askedBefore = asked;
    int refusedBefore = b.delegate->count(refused);
    ASSERT_TRUE(asRoomOwner({ { "request", "kick" }, { "room", channel }, { "id", "22" } }));
    ASSERT_TRUE(waitUntil([&] { return b.delegate->count(refused) == refusedBefore + 1; }));
    advance(JanusRtcEngine::kRejoinInterval);
    EXPECT_EQ(asked, askedBefore) << "asked again after the shortest pause";
    EXPECT_TRUE(untilBack([&] { return b.delegate->count("rejoin " + channel + " 22") == 2; }));
    EXPECT_GT(asked, askedBefore);
}

// A refused join (a server back from a restart without the old credential)
// is met with a fresh access and a try at once, with no pause; refused with
// the fresh one too, the engine waits before asking again.
TEST_F(JanusEngineSignallingTest, RefusedJoinTakesAFreshAccessAtOnceThenBacksOff)
{
    auto b = participant();
    int asked = 0;
    b.engine->setAccessRenewal([&](std::function<void(std::optional<platform::SfuAddress>)> done) {
        ++asked;
        done(address());
    });
    std::string channel = uniqueRoom("refused", "right");
    std::string refused = "error " + std::to_string(RtcError::JoinChannelRejected);
    ASSERT_EQ(b.engine->joinChannel("wrong", channel, {}, 22, nullptr), RtcError::Ok);
    EXPECT_TRUE(waitUntil([&] { return b.delegate->count(refused) == 2; }));
    EXPECT_EQ(asked, 1);
    advance(JanusRtcEngine::kRejoinInterval);
    EXPECT_EQ(asked, 1) << "asked again after the shortest pause";
    advance(JanusRtcEngine::kLongestRejoinInterval);
    EXPECT_TRUE(waitUntil([&] { return asked == 2 && b.delegate->count(refused) == 3; }));
    ASSERT_EQ(b.engine->leaveChannel(nullptr), RtcError::Ok);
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
