#include "platform/rtm/mqtt/MqttArrivalInbox.h"

#include <gtest/gtest.h>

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

} // namespace
