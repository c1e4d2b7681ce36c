/*
 * Tests the simulated messaging service by driving participants created on it and reading back
 * what they recorded: messages received, completion codes, member joins and leaves, and connection
 * states. The fixture's helpers log a participant in and may join it to a channel, and after each
 * step they advance the clock by the service's delivery delay so that pending work lands before
 * anything is checked. The tests also query the shared service for who is online, channel
 * membership and every send it logged. They script failure codes per operation, optionally for one
 * user only.
 */
#include "platform/rtm/SimulatedMessagingParticipant.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/foundation/ProcessState.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using Operation = SimulatedMessagingService::Operation;

class SimulatedMessagingTest : public testsupport::ProcessFixture {
protected:
    // The login is settled before the join is asked for, because a join from a participant that is
    // not logged in is answered with NotLoggedIn, as the wrong-state test shows.
    std::shared_ptr<SimulatedMessagingParticipant> online(const std::string& userId, const std::string& channel = {})
    {
        auto participant = SimulatedMessagingParticipant::create("app", userId);
        participant->login();
        settle();
        if (!channel.empty()) {
            participant->joinChannel(channel);
            settle();
        }
        return participant;
    }
    // Moves the clock by exactly one delivery delay; the tests count on everything queued before
    // this call having arrived by then.
    void settle() { advance(service().deliveryDelay()); }
    SimulatedMessagingService& service() { return *SimulatedMessagingService::shared(); }
};

TEST_F(SimulatedMessagingTest, ChannelMessageReachesTheOtherMembersAfterTheDelayWithTheAuthenticatedSender)
{
    auto alice = online("alice", "lesson");
    auto bob = online("bob", "lesson");
    auto carol = online("carol", "other");

    // The text claims someone else; receivers see who really sent it.
    alice->sendToChannel(R"({"msgSender":"bob"})");
    // Half a delay passes and then the other half, so the message lands exactly at one delay
    // (0.005 and then 0.01 with the default of 0.01) and not before.
    advance(service().deliveryDelay() / 2);
    EXPECT_TRUE(bob->received().empty()) << "delivered before the delay";
    advance(service().deliveryDelay() / 2);

    ASSERT_EQ(bob->received().size(), 1u);
    EXPECT_EQ(bob->received()[0].senderId, "alice");
    EXPECT_EQ(bob->received()[0].channelId, "lesson");
    // The sender gets no copy of its own channel message, and a member of another channel gets
    // nothing.
    EXPECT_TRUE(alice->received().empty()) << "the sender got an echo";
    EXPECT_TRUE(carol->received().empty()) << "another channel got it";
    EXPECT_EQ(alice->lastResult(), RtmError::Ok);
}

TEST_F(SimulatedMessagingTest, PeerMessageReachesOnlyAPeerOnlineNowInTheSameApplication)
{
    auto alice = online("alice");
    auto bob = online("bob");
    auto elsewhere = SimulatedMessagingParticipant::create("other-app", "carol");
    elsewhere->login();
    settle();

    // Each case settles before reading lastResult, so the code checked belongs to that case's send
    // and not to an earlier one.
    struct Case {
        std::string peer;
        int expected;
    } cases[] = {
        { "bob", RtmError::Ok },
        { "nobody", RtmError::PeerUnreachable },
        { "carol", RtmError::PeerUnreachable },
        { "", RtmError::InvalidArgument },
    };
    for (const auto& c : cases) {
        alice->sendToPeer(c.peer, "hello");
        settle();
        EXPECT_EQ(alice->lastResult(), c.expected) << c.peer;
    }
    ASSERT_EQ(bob->received().size(), 1u);
    EXPECT_EQ(bob->received()[0].senderId, "alice");
    EXPECT_TRUE(bob->received()[0].channelId.empty());
    EXPECT_TRUE(elsewhere->received().empty());

    // No offline delivery: a peer who comes online later gets nothing.
    auto late = SimulatedMessagingParticipant::create("app", "nobody");
    late->login();
    settle();
    EXPECT_TRUE(late->received().empty());
    // Four sends are logged, including the three that failed, so the log holds attempts as well as
    // deliveries.
    EXPECT_EQ(service().sentMessages().size(), 4u);
    EXPECT_FALSE(service().sentMessages()[0].options.enableOfflineMessaging);
}

TEST_F(SimulatedMessagingTest, SecondLogInWithTheSameIdEndsTheFirstSession)
{
    auto first = online("alice", "lesson");
    auto watcher = online("bob", "lesson");
    auto second = online("alice", "lesson");

    ASSERT_FALSE(first->connectionStates().empty());
    EXPECT_EQ(first->connectionStates().back(), RtmConnectionState::Aborted);
    ASSERT_EQ(watcher->leftMembers().size(), 1u);
    EXPECT_EQ(watcher->leftMembers()[0].userId, "alice");
    // The new alice session joined after bob, so it is listed after him.
    EXPECT_EQ(service().channelMembers("app", "lesson"), (std::vector<std::string> { "bob", "alice" }));

    watcher->sendToChannel("once");
    watcher->sendToPeer("alice", "twice");
    settle();
    // Neither the channel message nor the peer message reaches the ended session; both go to the
    // second one.
    EXPECT_TRUE(first->received().empty()) << "the ended session still listens";
    EXPECT_EQ(second->received().size(), 2u);
}

TEST_F(SimulatedMessagingTest, MembersSeeJoinsAndLeavesAndNothingArrivesForAnEndedSession)
{
    auto alice = online("alice", "lesson");
    auto bob = online("bob", "lesson");
    ASSERT_EQ(alice->joinedMembers().size(), 1u);
    EXPECT_EQ(alice->joinedMembers()[0].userId, "bob");
    // Joining does not replay a joined event for members who were already in the channel.
    EXPECT_TRUE(bob->joinedMembers().empty()) << "a joiner is told about members already there";

    // A message on its way when bob logs out is not delivered to him.
    alice->sendToChannel("in flight");
    // The logout comes before the message's delay has passed, so the message is still pending when
    // bob goes.
    bob->logout();
    settle();
    EXPECT_TRUE(bob->received().empty());
    ASSERT_EQ(alice->leftMembers().size(), 1u);
    EXPECT_FALSE(service().isOnline("app", "bob"));

    // A client dropped while logged in leaves like one that logged out.
    auto carol = online("carol", "lesson");
    // Dropping the last reference to a logged-in participant counts as leaving: the others see
    // carol leave, and she is no longer online or a member.
    carol.reset();
    settle();
    EXPECT_EQ(alice->leftMembers().size(), 2u);
    EXPECT_FALSE(service().isOnline("app", "carol"));
    EXPECT_EQ(service().channelMembers("app", "lesson"), (std::vector<std::string> { "alice" }));
}

TEST_F(SimulatedMessagingTest, OperationsInTheWrongStateAndScriptedFailuresReportCodesAndChangeNothing)
{
    auto alice = SimulatedMessagingParticipant::create("app", "alice");
    alice->sendToPeer("bob", "early");
    settle();
    EXPECT_EQ(alice->lastResult(), RtmError::NotLoggedIn);
    alice->joinChannel("lesson");
    settle();
    EXPECT_EQ(alice->lastResult(), RtmError::NotLoggedIn);

    // The user id limits the scripted login code of 5 to alice, so bob's login in the next step
    // still returns Ok.
    service().setResultCode(Operation::Login, 5, "alice");
    auto bob = online("bob");
    EXPECT_EQ(bob->lastResult(), RtmError::Ok) << "a failure for alice hit bob";
    alice->login();
    settle();
    EXPECT_EQ(alice->lastResult(), 5);
    EXPECT_FALSE(service().isOnline("app", "alice"));

    // alice's login code goes back to 0, and the join code is set with no user id.
    service().setResultCode(Operation::Login, 0, "alice");
    service().setResultCode(Operation::JoinChannel, 7);
    alice->login();
    settle();
    alice->joinChannel("lesson");
    settle();
    EXPECT_EQ(alice->lastResult(), 7);
    // A failed join adds nobody to the channel.
    EXPECT_TRUE(service().channelMembers("app", "lesson").empty());

    service().setResultCode(Operation::SendPeerMessage, 4);
    alice->sendToPeer("bob", "dropped");
    settle();
    EXPECT_EQ(alice->lastResult(), 4);
    // Under the scripted send failure nothing is delivered to bob, although he is online.
    EXPECT_TRUE(bob->received().empty());
}

// A backend that makes no clients: stands in for an installed networked one.
class NoClientBackend final : public RtmBackend {
public:
    // Makes no clients; it only stands as an installed backend to be replaced.
    std::shared_ptr<RtmClient> createClient(const std::string&, std::weak_ptr<RtmClientDelegate>) override { return nullptr; }
};

TEST_F(SimulatedMessagingTest, TheProcessResetBringsBackAFreshSimulatedService)
{
    auto alice = online("alice", "lesson");
    // A delay other than the default, so that the later check for 0.01 shows the reset put the
    // default back.
    service().setDeliveryDelay(3);
    // A weak pointer keeps the old service from being held alive, so its expiry proves the reset
    // destroyed it.
    std::weak_ptr<SimulatedMessagingService> before = SimulatedMessagingService::shared();
    auto installed = std::make_shared<NoClientBackend>();
    RtmBackend::setCurrent(installed);
    ASSERT_EQ(&RtmBackend::current(), installed.get());

    ProcessState::resetAllForTesting();

    EXPECT_TRUE(before.expired()) << "the old service outlived the reset";
    EXPECT_NE(&RtmBackend::current(), installed.get()) << "the installed backend outlived the reset";
    // After the reset, the current backend is the new shared simulated service.
    EXPECT_EQ(&RtmBackend::current(), static_cast<RtmBackend*>(SimulatedMessagingService::shared().get()));
    EXPECT_EQ(service().deliveryDelay(), 0.01);
    EXPECT_FALSE(service().isOnline("app", "alice"));
    EXPECT_TRUE(service().channelMembers("app", "lesson").empty());
}

} // namespace
