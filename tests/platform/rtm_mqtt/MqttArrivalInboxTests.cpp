#include "platform/rtm/mqtt/MqttArrivalInbox.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using Kind = MqttArrivalInbox::Kind;
using Pushed = MqttArrivalInbox::Pushed;

namespace {

std::vector<std::string> drainAll(MqttArrivalInbox& inbox)
{
    std::vector<std::string> seen;
    bool more = true;
    while (more) {
        for (auto& entry : inbox.take(3, more)) {
            if (entry.kind == Kind::Event)
                entry.event();
            else
                seen.push_back(entry.topic + "=" + entry.payload);
        }
    }
    return seen;
}

// While the main thread is away, participants' messages above the bound are
// dropped, and nothing else is: a state that changes again keeps its place
// with its latest value, and events and own markers keep their order.
TEST(MqttArrivalInboxTest, OnlyParticipantsMessagesAreDroppedAndAStateWaitsOnceWithItsLatestValue)
{
    MqttArrivalInbox inbox;
    std::vector<std::string> events;
    EXPECT_EQ(inbox.pushEvent([&] { events.push_back("opened"); }), Pushed::NeedsDrain);
    EXPECT_EQ(inbox.pushArrival(Kind::State, "online/7", "on", true), Pushed::Queued);
    for (std::size_t i = 0; i < MqttArrivalInbox::kMaxQueuedMessages; ++i)
        ASSERT_EQ(inbox.pushArrival(Kind::Message, "from/8", "m", false), Pushed::Queued);
    EXPECT_EQ(inbox.pushArrival(Kind::Message, "from/8", "over", false), Pushed::Dropped);
    EXPECT_EQ(inbox.pushArrival(Kind::State, "member/9", "in", true), Pushed::Queued);
    EXPECT_EQ(inbox.pushArrival(Kind::State, "online/7", "off", false), Pushed::Queued);
    EXPECT_EQ(inbox.pushArrival(Kind::Own, "peer/me/from/me", "marker", false), Pushed::Queued);
    EXPECT_EQ(inbox.droppedMessages(), 1u);

    auto seen = drainAll(inbox);
    ASSERT_EQ(seen.size(), MqttArrivalInbox::kMaxQueuedMessages + 3);
    EXPECT_EQ(events, std::vector<std::string> { "opened" });
    EXPECT_EQ(seen.front(), "online/7=off");
    EXPECT_EQ(seen[seen.size() - 2], "member/9=in");
    EXPECT_EQ(seen.back(), "peer/me/from/me=marker");

    // Drained: the next arrival asks for a drain again, and a state taken
    // already is queued anew.
    EXPECT_EQ(inbox.pushArrival(Kind::State, "online/7", "on", false), Pushed::NeedsDrain);
    EXPECT_EQ(inbox.pushArrival(Kind::Message, "from/8", "m", false), Pushed::Queued);
    EXPECT_EQ(drainAll(inbox), (std::vector<std::string> { "online/7=on", "from/8=m" }));
}

// A member's state never overtakes what he sent before it: a membership
// cleared behind his message would make the receiver take the message for a
// non-member's and drop it. With nothing of his between, a state still takes
// the place of the one waiting for its topic.
TEST(MqttArrivalInboxTest, AMembersStateTakesTheWaitingOnesPlaceOnlyWhenNoMessageOfHisCameBetween)
{
    using Arrival = std::pair<Kind, std::string>;
    auto state = [](const char* text) { return Arrival { Kind::State, text }; };
    auto message = [](const char* text) { return Arrival { Kind::Message, text }; };
    auto own = [](const char* text) { return Arrival { Kind::Own, text }; };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        std::vector<std::string> taken;
    } cases[] = {
        { "joins, sends and leaves",
            { state("member/7=in"), message("from/7=hi"), state("member/7=") },
            { "member/7=in", "from/7=hi", "member/7=" } },
        { "joins, sends, leaves and joins again",
            { state("member/7=in"), message("from/7=hi"), state("member/7="), state("member/7=in") },
            { "member/7=in", "from/7=hi", "member/7=in" } },
        { "another member's message between",
            { state("member/7=in"), message("from/8=hi"), state("member/7=") },
            { "member/7=", "from/8=hi" } },
        { "his presence and membership change in turn",
            { state("online/7=on"), state("member/7=in"), state("online/7=off"), state("member/7=") },
            { "online/7=off", "member/7=" } },
        { "presence then a message then presence",
            { state("online/7=on"), message("from/7=a"), state("online/7=off"), message("from/7=b"), state("online/7=on") },
            { "online/7=on", "from/7=a", "online/7=off", "from/7=b", "online/7=on" } },
        { "the client's own marker between its memberships",
            { state("member/me=in"), own("peer/me/from/me=marker"), state("member/me=") },
            { "member/me=in", "peer/me/from/me=marker", "member/me=" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MqttArrivalInbox inbox;
        for (const auto& [kind, text] : c.arrivals) {
            auto equals = text.find('=');
            inbox.pushArrival(kind, text.substr(0, equals), text.substr(equals + 1), kind == Kind::State);
        }
        EXPECT_EQ(drainAll(inbox), c.taken);
    }
}

// Keeping the order does not unbind the state: one member's states wait at
// most once per topic more than his messages do, however long he goes on.
TEST(MqttArrivalInboxTest, AMembersStatesStayBoundedWhileHeFloodsJoinsMessagesAndLeaves)
{
    MqttArrivalInbox inbox;
    for (int round = 0; round < 5000; ++round) {
        inbox.pushArrival(Kind::State, "online/7", "on", true);
        inbox.pushArrival(Kind::State, "member/7", "in", true);
        inbox.pushArrival(Kind::Message, "from/7", "m", false);
        inbox.pushArrival(Kind::State, "member/7", "", true);
        inbox.pushArrival(Kind::State, "online/7", "off", true);
    }
    auto taken = drainAll(inbox);
    const auto messages = MqttArrivalInbox::kMaxQueuedMessages;
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "from/7=m"), static_cast<long>(messages));
    EXPECT_LE(taken.size(), messages + 2 * (messages + 1));
    // The last state of each topic is what the main thread is left with.
    EXPECT_EQ(taken[taken.size() - 2], "member/7=");
    EXPECT_EQ(taken.back(), "online/7=off");
}

} // namespace
