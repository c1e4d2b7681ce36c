#include "platform/rtm/RtmTypes.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttRtmClient.h"
#include "platform/rtm/mqtt/MqttTopic.h"
#include "tests/platform/net/SilentServer.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/platform/rtm_mqtt/RawMqttClient.h"
#include "tests/platform/rtm_mqtt/TcpRelay.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using mqtttest::BrokerUser;
using mqtttest::kApp;
using mqtttest::kChannel;
using mqtttest::TcpRelay;
using StateChange = BrokerUser::StateChange;

namespace {

class MqttMessagingTest : public mqtttest::MqttFixture { };

TEST_F(MqttMessagingTest, ChannelAndPeerMessagesCarryTheAuthenticatedSenderAndNeverEchoBack)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");

    teacher->sendToChannel("hello class");
    student->sendToPeer("1001", "a question");
    ASSERT_TRUE(waitFor([&] { return !student->received.empty() && !teacher->received.empty(); }));
    ASSERT_TRUE(waitForResults(*teacher, 3));
    ASSERT_TRUE(waitForResults(*student, 3));

    ASSERT_EQ(student->received.size(), 1u);
    EXPECT_EQ(student->received[0].senderId, "1001");
    EXPECT_EQ(student->received[0].channelId, kChannel);
    EXPECT_EQ(student->received[0].text, "hello class");
    ASSERT_EQ(teacher->received.size(), 1u) << "the sender got its own channel message back";
    EXPECT_EQ(teacher->received[0].senderId, "1010");
    EXPECT_TRUE(teacher->received[0].channelId.empty());
    EXPECT_EQ(teacher->received[0].text, "a question");
    EXPECT_EQ(teacher->results.back(), RtmError::Ok);
    EXPECT_EQ(student->results.back(), RtmError::Ok);

    // Nobody is logged in as 1011: a peer message cannot reach it.
    teacher->sendToPeer("1011", "anyone?");
    ASSERT_TRUE(waitForResults(*teacher, 4));
    EXPECT_EQ(teacher->results.back(), RtmError::PeerUnreachable);
}

TEST_F(MqttMessagingTest, ChannelIdsWithTopicCharactersStayChannelsOfTheirOwn)
{
    auto teacher = loggedIn("1001", "g/+/#");
    auto student = loggedIn("1010", "g/+/#");
    auto other = loggedIn("1011", "g");

    teacher->sendToChannel("only for g/+/#");
    ASSERT_TRUE(waitFor([&] { return !student->received.empty(); }));
    other->sendToChannel("only for g");
    ASSERT_TRUE(waitForResults(*other, 3));
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));

    EXPECT_EQ(student->received[0].channelId, "g/+/#");
    EXPECT_TRUE(other->received.empty());
    EXPECT_TRUE(teacher->received.empty());
    EXPECT_EQ(teacher->joined, (std::vector<std::string> { "1010" })) << "1011 joined another channel";
}

TEST_F(MqttMessagingTest, MembersJoinAndLeaveAndAConnectionThatDropsLeavesToo)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));
    EXPECT_EQ(teacher->joined, (std::vector<std::string> { "1010" }));
    EXPECT_TRUE(student->joined.empty()) << "members already there when joining are not news";

    student->leave();
    ASSERT_TRUE(waitFor([&] { return teacher->left.size() == 1; }));
    EXPECT_EQ(teacher->left, (std::vector<std::string> { "1010" }));
    student->join(kChannel);
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 2; }));

    // No log-out, no word to the broker: its last will tells the others.
    std::dynamic_pointer_cast<MqttRtmClient>(student->client())->abandonConnection();
    ASSERT_TRUE(waitFor([&] { return teacher->left.size() == 2; }));
    EXPECT_EQ(teacher->left.back(), "1010");

    // The dropped session's membership is still retained, but it names a
    // session that is offline: a newcomer finds nobody there.
    auto newcomer = loggedIn("1011");
    newcomer->sendToPeer("1010", "are you there?");
    ASSERT_TRUE(waitForResults(*newcomer, 3));
    EXPECT_EQ(newcomer->results.back(), RtmError::PeerUnreachable);

    // Back with a new session: a member again, for everybody.
    auto returning = loggedIn("1010");
    ASSERT_TRUE(waitFor([&] { return newcomer->joined.size() == 1 && teacher->joined.size() == 4; }));
    EXPECT_EQ(newcomer->joined, (std::vector<std::string> { "1010" }));
    returning->sendToChannel("back");
    ASSERT_TRUE(waitFor([&] { return newcomer->received.size() == 1 && teacher->received.size() == 1; }));
    EXPECT_EQ(newcomer->received[0].senderId, "1010");

    // A log-out says goodbye in every channel.
    returning->logout();
    ASSERT_TRUE(waitForResults(*returning, 4));
    EXPECT_EQ(returning->results.back(), RtmError::Ok);
    ASSERT_TRUE(waitFor([&] { return newcomer->left.size() == 1 && teacher->left.size() == 3; }));
    EXPECT_EQ(returning->states.back(), (StateChange { RtmConnectionState::Disconnected, RtmConnectionChangeReason::Logout }));
}

TEST_F(MqttMessagingTest, ALogInTheBrokerRefusesFailsAndSaysSo)
{
    struct Case {
        const char* name;
        const char* userId;
        std::string token;
    } cases[] = {
        { "a wrong token", "1001", "token-wrong" },
        { "another user's token", "1001", tokenOf("1010") },
        { "a user the broker does not know", "2000", tokenOf("2000") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        auto user = BrokerUser::create(kApp, c.userId);
        user->login(c.token);
        ASSERT_TRUE(waitForResults(*user, 1));
        EXPECT_EQ(user->results[0], RtmError::LoginRejected);
        EXPECT_EQ(user->states,
            (std::vector<StateChange> { { RtmConnectionState::Disconnected, RtmConnectionChangeReason::LoginFailure } }));
        EXPECT_TRUE(log().contains("the broker refused the log-in")) << log().joined();
        EXPECT_EQ(log().joined().find(c.token), std::string::npos) << "the token is in the log";
    }
}

TEST_F(MqttMessagingTest, ALogInWithoutABrokerFailsInBoundedTime)
{
    struct Case {
        const char* name;
        std::function<int()> port;
        RtmConnectionChangeReason reason;
    };
    testsupport::LoopbackPort closed;
    testsupport::SilentServer silent;
    Case cases[] = {
        { "nothing listens", [&] { return closed.port(); }, RtmConnectionChangeReason::LoginFailure },
        { "a server that never answers", [&] { return silent.port(); }, RtmConnectionChangeReason::LoginTimeout },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = quickSettings();
        settings.loginTimeoutSeconds = 0.5;
        RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { "127.0.0.1", c.port(), false }, settings));
        auto user = BrokerUser::create(kApp, "1001");
        user->login(tokenOf("1001"));
        ASSERT_TRUE(waitForResults(*user, 1));
        EXPECT_EQ(user->results[0], RtmError::ServiceUnreachable);
        EXPECT_EQ(user->states, (std::vector<StateChange> { { RtmConnectionState::Disconnected, c.reason } }));
    }
}

TEST_F(MqttMessagingTest, UnusableUserIdsAndMessagesAreRefusedBeforeAnythingIsSent)
{
    auto badName = BrokerUser::create(kApp, "10/01");
    badName->login(tokenOf("1001"));
    ASSERT_TRUE(waitForResults(*badName, 1));
    EXPECT_EQ(badName->results[0], RtmError::InvalidArgument);
    EXPECT_EQ(badName->states,
        (std::vector<StateChange> { { RtmConnectionState::Disconnected, RtmConnectionChangeReason::LoginFailure } }));

    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");
    // The teacher hears of the student (his presence comes before his joining)
    // before he may send to him.
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));
    teacher->sendToChannel(std::string(MqttEnvelope::kMaxMessageBytes + 1, 'x'));
    teacher->sendToPeer("1010", std::string(MqttEnvelope::kMaxMessageBytes + 1, 'x'));
    teacher->sendToPeer("1010", "\xff\xfe not UTF-8");
    ASSERT_TRUE(waitForResults(*teacher, 5));
    EXPECT_EQ(std::vector<int>(teacher->results.begin() + 2, teacher->results.end()),
        (std::vector<int> { RtmError::InvalidArgument, RtmError::InvalidArgument, RtmError::InvalidArgument }));
    teacher->sendToPeer("1010", std::string(30 * 1024, 'y'));
    ASSERT_TRUE(waitFor([&] { return !student->received.empty(); })) << testing::PrintToString(teacher->results);
    EXPECT_EQ(student->received[0].text.size(), 30u * 1024) << "a message just under the limit goes through";
}

TEST_F(MqttMessagingTest, APublishUnderAnotherUsersNameReachesNobody)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");
    auto envelope = [](const std::string& text) { return *MqttEnvelope::message(text, 0); };

    mqtttest::RawMqttClient intruder(broker().host(), broker().port(), "1011", tokenOf("1011"));
    ASSERT_TRUE(intruder.isConnected());
    // Each is acknowledged by the broker, whose access rules then drop it.
    EXPECT_TRUE(intruder.publish(MqttTopic::channelMessage(kApp, kChannel, "1001"), envelope("forged in the channel")));
    EXPECT_TRUE(intruder.publish(MqttTopic::peerMessage(kApp, "1010", "1001"), envelope("forged to a peer")));
    EXPECT_TRUE(intruder.publish(MqttTopic::membership(kApp, kChannel, "1001"), "", true));
    EXPECT_TRUE(intruder.publish(MqttTopic::presence(kApp, "1001"), MqttEnvelope::presence({ false, "x" }), true));
    // What 1011 may publish arrives: the forged ones had every chance to.
    EXPECT_TRUE(intruder.publish(MqttTopic::peerMessage(kApp, "1010", "1011"), envelope("genuine")));
    ASSERT_TRUE(waitFor([&] { return !student->received.empty(); }));

    ASSERT_EQ(student->received.size(), 1u);
    EXPECT_EQ(student->received[0].senderId, "1011");
    EXPECT_EQ(student->received[0].text, "genuine");
    EXPECT_TRUE(teacher->received.empty());
    EXPECT_TRUE(student->left.empty()) << "a forged departure made the teacher leave";
    student->sendToPeer("1001", "still online?");
    ASSERT_TRUE(waitFor([&] { return teacher->received.size() == 1; }));
}

TEST_F(MqttMessagingTest, AfterTheBrokerComesBackTheClientsReconnectAndMessagesFlowAgain)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");
    StateChange interrupted { RtmConnectionState::Reconnecting, RtmConnectionChangeReason::Interrupted };
    StateChange connected { RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess };

    broker().stop();
    ASSERT_TRUE(waitFor([&] { return teacher->states.back() == interrupted && student->states.back() == interrupted; }))
        << log().joined() << "\n" << broker().output();
    teacher->sendToChannel("into the void");
    ASSERT_TRUE(waitForResults(*teacher, 3));
    EXPECT_EQ(teacher->results.back(), RtmError::Failure);

    ASSERT_TRUE(broker().start()) << broker().error();
    ASSERT_TRUE(waitFor([&] { return teacher->states.back() == connected && student->states.back() == connected; }));
    // Each client reports itself back before the other has subscribed again,
    // and what is sent to nobody is gone: so each says it again until heard.
    auto bothHeard = [&] { return !student->received.empty() && !teacher->received.empty(); };
    for (int attempt = 0; attempt < 15 && !bothHeard(); ++attempt) {
        if (student->received.empty())
            teacher->sendToChannel("back again");
        if (teacher->received.empty())
            student->sendToPeer("1001", "welcome back");
        waitFor(bothHeard, 1);
    }
    ASSERT_TRUE(bothHeard());
    EXPECT_EQ(student->received[0].text, "back again");
    EXPECT_EQ(teacher->received[0].senderId, "1010");
    // The broker may have published the student's last will as it went: if
    // the teacher heard the student leave, it heard it come back too.
    EXPECT_EQ(teacher->joined.size(), teacher->left.size() + 1);
    EXPECT_EQ(teacher->states, (std::vector<StateChange> {
                                   { RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess },
                                   interrupted, connected }));
}

// After the broker came back, the last will of a member's connection can
// reach the others after he announced himself again (the broker publishes it
// once it sees that connection end). His client puts his presence right, and
// he is a member of his channels again for everyone who heard the will.
TEST_F(MqttMessagingTest, AMembersLastWillArrivingAfterHisReturnLeavesHimAMemberAgain)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");
    broker().stop();
    ASSERT_TRUE(waitFor([&] {
        return teacher->states.back().state == RtmConnectionState::Reconnecting
            && student->states.back().state == RtmConnectionState::Reconnecting;
    }));
    ASSERT_TRUE(broker().start()) << broker().error();
    ASSERT_TRUE(waitFor([&] {
        return teacher->states.back().state == RtmConnectionState::Connected
            && student->states.back().state == RtmConnectionState::Connected;
    }));
    auto heardOfTeacher = [&](const std::vector<std::string>& events) {
        return std::count(events.begin(), events.end(), "1001");
    };
    // Back: the student counts the teacher in (heard join and leave balance out).
    ASSERT_TRUE(waitFor([&] { return heardOfTeacher(student->joined) == heardOfTeacher(student->left); }));
    auto leftBefore = heardOfTeacher(student->left);

    // The teacher's session, as his retained presence names it.
    mqtttest::RawMqttClient watcher(broker().host(), broker().port(), "1011", tokenOf("1011"));
    ASSERT_TRUE(watcher.subscribe(MqttTopic::presence(kApp, "1001")));
    ASSERT_TRUE(watcher.receiveUntil(MqttTopic::presence(kApp, "1001")));
    auto presence = MqttEnvelope::parsePresence(watcher.received().back().payload);
    ASSERT_TRUE(presence && presence->online);
    // His last will, as the broker publishes it, late.
    mqtttest::RawMqttClient lateWill(broker().host(), broker().port(), "1001", tokenOf("1001"));
    ASSERT_TRUE(lateWill.publish(
        MqttTopic::presence(kApp, "1001"), MqttEnvelope::presence({ false, presence->session }), true));

    // The teacher's client hears the will and says it is online again.
    auto presenceOnlineAgain = [&] {
        watcher.receiveUntil("", 0.05);
        const auto& seen = watcher.received();
        auto offline = std::find_if(seen.begin() + 1, seen.end(), [](const auto& message) {
            auto said = MqttEnvelope::parsePresence(message.payload);
            return said && !said->online;
        });
        return offline != seen.end() && std::any_of(offline + 1, seen.end(), [](const auto& message) {
            auto said = MqttEnvelope::parsePresence(message.payload);
            return said && said->online;
        });
    };
    ASSERT_TRUE(waitFor(presenceOnlineAgain)) << "the teacher's client never answered its late will";
    // What the teacher sends now reaches the student after all he said
    // before it. The student may have heard the will (and then the teacher
    // come back), or, behind on a busy machine, only the newer state that
    // took its place; either way the teacher is a member for him.
    teacher->sendToChannel("still here");
    ASSERT_TRUE(waitFor([&] { return !student->received.empty(); })) << log().joined();
    EXPECT_LE(heardOfTeacher(student->left), leftBefore + 1);
    EXPECT_EQ(heardOfTeacher(student->joined), heardOfTeacher(student->left))
        << "the teacher, online again, is no member of the channel for the student";
}

TEST_F(MqttMessagingTest, AJoinAskedWhileTheBrokerIsAwayIsMadeOnceItIsBack)
{
    auto teacher = loggedIn("1001", "");
    auto student = loggedIn("1010");
    StateChange interrupted { RtmConnectionState::Reconnecting, RtmConnectionChangeReason::Interrupted };

    broker().stop();
    ASSERT_TRUE(waitFor([&] { return teacher->states.back() == interrupted; }));
    teacher->join(kChannel);
    EXPECT_FALSE(waitFor([&] { return teacher->results.size() == 2; }, 1)) << "the join did not wait for the broker";

    ASSERT_TRUE(broker().start()) << broker().error();
    ASSERT_TRUE(waitForResults(*teacher, 2)) << log().joined();
    EXPECT_EQ(teacher->lastResult(), RtmError::Ok);
    // In the channel: the student hears of him, and he hears the student.
    ASSERT_TRUE(waitFor([&] { return std::count(student->joined.begin(), student->joined.end(), "1001") >= 1; }));
    for (int attempt = 0; attempt < 15 && teacher->received.empty(); ++attempt) {
        student->sendToChannel("in the channel");
        waitFor([&] { return !teacher->received.empty(); }, 1);
    }
    ASSERT_FALSE(teacher->received.empty());
    EXPECT_EQ(teacher->received[0].senderId, "1010");
}

TEST_F(MqttMessagingTest, AMemberWhoLeftWhileThisClientWasAwayIsNoLongerListedOnceBack)
{
    // The teacher reaches the broker through a relay that the test can cut.
    TcpRelay relay(broker().host(), broker().port());
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { "127.0.0.1", relay.port() }, quickSettings()));
    auto teacher = loggedIn("1001");
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(brokerAddress(), quickSettings()));
    auto student = loggedIn("1010");
    auto assistant = loggedIn("1011");
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 2; }));
    StateChange interrupted { RtmConnectionState::Reconnecting, RtmConnectionChangeReason::Interrupted };
    StateChange connected { RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess };

    // Only the teacher is away while the student leaves the channel.
    relay.cut();
    ASSERT_TRUE(waitFor([&] { return teacher->states.back() == interrupted; }));
    student->leave();
    ASSERT_TRUE(waitForResults(*student, 3));
    relay.restore();
    ASSERT_TRUE(waitFor([&] { return teacher->states.back() == connected; }));

    // Back, the teacher lists the assistant but not the student.
    ASSERT_TRUE(waitFor([&] { return std::count(teacher->left.begin(), teacher->left.end(), "1010") == 1; }))
        << testing::PrintToString(teacher->joined) << " / " << testing::PrintToString(teacher->left);
    EXPECT_EQ(std::count(teacher->left.begin(), teacher->left.end(), "1011"), 0);
    assistant->sendToChannel("still here");
    ASSERT_TRUE(waitFor([&] { return !teacher->received.empty(); }));
    EXPECT_EQ(teacher->received[0].senderId, "1011");
}

// More messages than the broker acknowledges at once are waiting when the
// student leaves: what he sent still arrives before he leaves, and the
// others see him go, whether he logs out or his client is destroyed.
TEST_F(MqttMessagingTest, AClientLeavingWithManyMessagesUnacknowledgedIsSeenToLeaveAfterThem)
{
    for (bool destroyed : { true, false }) {
        SCOPED_TRACE(destroyed ? "destroyed" : "logged out");
        auto teacher = loggedIn("1001");
        TcpRelay relay(broker().host(), broker().port());
        RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { "127.0.0.1", relay.port() }, quickSettings()));
        auto student = loggedIn("1010");
        RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(brokerAddress(), quickSettings()));
        ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));

        // The broker's acknowledgements stay away, so none of them is
        // settled when he leaves.
        relay.holdReplies();
        constexpr int kSent = 60;
        for (int i = 0; i < kSent; ++i)
            student->sendToChannel("message " + std::to_string(i));
        if (destroyed)
            student.reset();
        else
            student->logout();

        EXPECT_TRUE(waitFor([&] { return teacher->left.size() == 1; }))
            << "the others never saw him leave; they got " << teacher->received.size() << " of his messages";

        EXPECT_EQ(teacher->received.size(), std::size_t { kSent });
        if (student) {
            relay.releaseReplies();
            ASSERT_TRUE(waitForResults(*student, 3));
        }
    }
}

// A client destroyed the moment after it sent (a program that quits): what
// it sent still arrives. The broker's acknowledgements come in while it
// closes; a close that left them unread would reset the connection and the
// broker would lose what it had not read yet. Rounds at a few moments after
// the sending, as the race lands differently each time.
TEST_F(MqttMessagingTest, AClientDestroyedRightAfterSendingStillDeliversWhatItSent)
{
    auto teacher = loggedIn("1001");
    // Within what the broker lets one user send at once, all rounds together.
    constexpr std::size_t kSent = 30;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        teacher->received.clear();
        teacher->left.clear();
        auto student = loggedIn("1010");
        ASSERT_TRUE(waitFor([&] { return std::count(teacher->joined.begin(), teacher->joined.end(), "1010") == round + 1; }));
        for (std::size_t i = 0; i < kSent; ++i)
            student->sendToChannel("message " + std::to_string(i));
        waitFor([] { return false; }, 0.002 * round);
        student.reset();
        ASSERT_TRUE(waitFor([&] { return teacher->left.size() == 1; })) << "the others never saw him leave";
        waitFor([&] { return teacher->received.size() == kSent; }, 2);
        EXPECT_EQ(teacher->received.size(), kSent);
    }
}

TEST_F(MqttMessagingTest, DestroyingAClientWhileItsNetworkThreadWorksIsSafe)
{
    auto teacher = loggedIn("1001");
    {
        auto loggingIn = BrokerUser::create(kApp, "1011");
        loggingIn->login(tokenOf("1011"));
    }
    {
        auto busy = loggedIn("1010");
        for (int i = 0; i < 50; ++i)
            busy->sendToChannel("message " + std::to_string(i));
    }
    // Destroyed while logged in: like a log-out, the others see it leave.
    ASSERT_TRUE(waitFor([&] { return teacher->left.size() == 1; }));
    {
        auto reconnecting = loggedIn("1011", "");
        broker().stop();
        ASSERT_TRUE(waitFor([&] { return reconnecting->states.back().state == RtmConnectionState::Reconnecting; }));
    }
    ASSERT_TRUE(broker().start()) << broker().error();
    ASSERT_TRUE(waitFor([&] { return teacher->states.back().state == RtmConnectionState::Connected; }));
    auto later = loggedIn("1011");
    later->sendToChannel("all well");
    ASSERT_TRUE(waitFor([&] { return !teacher->received.empty() && teacher->received.back().text == "all well"; }));
}

} // namespace
