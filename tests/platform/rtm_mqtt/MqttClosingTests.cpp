#include "platform/rtm/RtmTypes.h"
#include "platform/rtm/mqtt/MqttRtmBackend.h"
#include "tests/platform/rtm_mqtt/HeldNameLookups.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/platform/rtm_mqtt/OpenConnections.h"
#include "tests/platform/rtm_mqtt/TcpRelay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace platform;
using mqtttest::BrokerUser;
using mqtttest::openConnectionsTo;
using mqtttest::HeldNameLookups;
using mqtttest::kApp;
using mqtttest::kChannel;
using mqtttest::TcpRelay;

namespace {

constexpr const char* kUnansweredHost = "broker.unanswered.test";

// Closing a client never holds its caller's thread (the main thread) for the
// broker: the close goes on beside it, patient enough that what was sent
// still arrives once a silent broker answers again.
class MqttClosingTest : public mqtttest::MqttFixture {
protected:
    void SetUp() override
    {
        MqttFixture::SetUp();
        // 400 messages at once are within what one user may send, and
        // within what the others let through from him.
        broker().stop();
        broker().setExtraConfiguration("plugin_opt_burst_messages 1000");
        ASSERT_TRUE(broker().start()) << broker().error();
        useBrokerAt(brokerAddress());
    }

    static MqttConnectionSettings patientSettings()
    {
        auto settings = quickSettings();
        settings.arrivalLimits.burstMessages = 1000;
        // Far longer than any silence here lasts: a close that gave up on
        // the broker before it answered would lose what was sent. (Nor does
        // the keep-alive end a silent connection sooner.)
        settings.closeGraceSeconds = 60;
        settings.keepAliveSeconds = 120;
        // A log-in may wait for the same user's earlier session to close.
        settings.loginTimeoutSeconds = 30;
        return settings;
    }
    void useBrokerAt(BrokerAddress address)
    {
        RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(std::move(address), patientSettings()));
    }
    // A user logged in to the broker through `relay`, in the channel.
    std::shared_ptr<BrokerUser> loggedInThrough(TcpRelay& relay, const std::string& userId)
    {
        useBrokerAt({ "127.0.0.1", relay.port() });
        auto user = loggedIn(userId);
        useBrokerAt(brokerAddress());
        return user;
    }
};

// The broker does not answer while the student's client is destroyed (on
// this thread, as the main thread does at every log-in): the destructor
// returns with the connection still open, and once the broker answers, the
// others get all he sent and then see him leave. (A client that closed its
// connection before a stalled broker read what it sent would have it thrown
// away: the broker's first answer meets a closed socket, and the reset that
// comes back ends the connection with the rest unread.)
TEST_F(MqttClosingTest, ADestroyedClientClosesBesideItsCallerAndDeliversOnceTheBrokerAnswers)
{
    enum class Silence { RepliesHeld, BrokerStalled };
    struct Case {
        const char* name;
        Silence silence;
        std::size_t sent;
    } cases[] = {
        { "the broker's answers held", Silence::RepliesHeld, 60 },
        { "400 messages queued", Silence::RepliesHeld, 400 },
        { "the broker stalled", Silence::BrokerStalled, 60 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto teacher = loggedIn("1001");
        // Answers are held back by a relay in front of the broker.
        std::unique_ptr<TcpRelay> relay;
        if (c.silence == Silence::RepliesHeld)
            relay = std::make_unique<TcpRelay>(broker().host(), broker().port());
        auto student = relay ? loggedInThrough(*relay, "1010") : loggedIn("1010");
        ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));
        int port = relay ? relay->port() : broker().port();
        int openBefore = openConnectionsTo(port);

        if (relay)
            relay->holdReplies();
        else
            broker().pause();
        for (std::size_t i = 0; i < c.sent; ++i)
            student->sendToChannel("message " + std::to_string(i));
        student.reset();
        EXPECT_EQ(openConnectionsTo(port), openBefore)
            << "the destroyed client waited for the silent broker, and gave up on it, before it returned";
        if (relay)
            relay->releaseReplies();
        else
            broker().resume();

        EXPECT_TRUE(waitFor([&] { return teacher->left.size() == 1; }))
            << "the others never saw him leave; they got " << teacher->received.size() << " of his messages";
        EXPECT_EQ(teacher->received.size(), c.sent);
        EXPECT_TRUE(waitFor([&] { return openConnectionsTo(port) == openBefore - 1; }))
            << "the close never ended after the broker answered";

        // The next case counts the broker's connections afresh.
        teacher.reset();
        relay.reset();
        ASSERT_TRUE(waitFor([&] { return openConnectionsTo(broker().port()) == 0; }));
    }
}

// The user logs in again at once (as the program does at every log-in)
// while his previous session's last messages and farewell are still on
// their way to the broker, over a slow link: the new session waits for
// them, beside the main thread. The others get them all and see him leave,
// and only then see him join again; had the new session gone online first,
// they would have taken him for gone already and dropped his last messages
// as a stranger's.
TEST_F(MqttClosingTest, ANewSessionStartsOnlyOnceTheSameUsersPreviousOneHasClosed)
{
    auto teacher = loggedIn("1001");
    TcpRelay slowLink(broker().host(), broker().port());
    auto previous = loggedInThrough(slowLink, "1010");
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));
    teacher->channelEvents.clear();

    slowLink.holdRequests();
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        previous->sendToChannel("message " + std::to_string(i));
        expected.push_back("1010: message " + std::to_string(i));
    }
    previous.reset();
    expected.insert(expected.end(), { "-1010", "+1010" });
    auto next = BrokerUser::create(kApp, "1010");
    next->login(tokenOf("1010"));
    // Time for a new session that does not wait to be online.
    waitFor([&] { return !next->results.empty(); }, 2);
    EXPECT_TRUE(next->results.empty()) << "the new session logged in while the previous one was still closing";

    slowLink.releaseRequests();
    ASSERT_TRUE(waitForResults(*next, 1));
    EXPECT_EQ(next->lastResult(), RtmError::Ok);
    next->join(kChannel);
    EXPECT_TRUE(waitFor([&] { return std::count(teacher->joined.begin(), teacher->joined.end(), "1010") == 2; }));
    EXPECT_EQ(teacher->channelEvents, expected);
}

// The broker's host name gets no answer from the name server: neither the
// log-in nor destroying the client waits for it.
TEST_F(MqttClosingTest, ALogInAndItsCloseDoNotWaitForAnUnansweredNameLookUp)
{
    HeldNameLookups unanswered(kUnansweredHost);
    useBrokerAt({ kUnansweredHost, broker().port() });
    auto user = BrokerUser::create(kApp, "1001");
    user->login(tokenOf("1001"));
    ASSERT_TRUE(waitFor([&] { return unanswered.waiting() == 1; }));
    user.reset();
    EXPECT_EQ(unanswered.waiting(), 1) << "destroying the client waited for the name server";

    unanswered.release();
    EXPECT_TRUE(waitFor([&] { return unanswered.waiting() == 0; }));
    EXPECT_EQ(unanswered.heldToTheEnd(), 0) << "the log-in or the close waited for the name server";
}

using MqttClosingDeathTest = MqttClosingTest;

// A program that quits while closes still wait on dead links (a broker that
// answers nothing more, a name server that never answers) ends at once: its
// exit neither waits for them nor crashes under them, and leaks nothing (the
// sanitizer build checks the child's exit).
TEST_F(MqttClosingDeathTest, AProgramQuittingWhileClosesWaitOnDeadLinksEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kGivenUp = 3;
    EXPECT_EXIT(
        {
            // Far longer than the exit may take, far shorter than the test's own bound.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                std::fprintf(stderr, "the program had not ended 20 s after the closes\n");
                ::_exit(kGivenUp);
            }).detach();
            HeldNameLookups unanswered(kUnansweredHost);
            TcpRelay relay(broker().host(), broker().port());
            auto student = loggedInThrough(relay, "1010");
            relay.holdReplies();
            for (int i = 0; i < 10; ++i)
                student->sendToChannel("message " + std::to_string(i));
            student.reset();
            // The broker is gone for good; the relay keeps the student's link open and silent.
            broker().stop();

            useBrokerAt({ kUnansweredHost, broker().port() });
            auto user = BrokerUser::create(kApp, "1011");
            user->login(tokenOf("1011"));
            ASSERT_TRUE(waitFor([&] { return unanswered.waiting() == 1; }));
            user.reset();
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("held to the end")));
}

} // namespace
