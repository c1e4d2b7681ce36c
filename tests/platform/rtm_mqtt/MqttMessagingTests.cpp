#include "platform/rtm/RtmTypes.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"

#include <gtest/gtest.h>

using namespace platform;
using mqtttest::BrokerUser;
using mqtttest::kApp;
using mqtttest::kChannel;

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

} // namespace
