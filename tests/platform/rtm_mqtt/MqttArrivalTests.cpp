#include "platform/rtm/RtmTypes.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttTopic.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/platform/rtm_mqtt/RawMqttClient.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using mqtttest::kApp;
using mqtttest::kChannel;

namespace {

// Besides the lesson's users, log-in names that are not their own topic
// encoding: the broker lets them publish under those names as they stand.
class MqttArrivalTest : public mqtttest::MqttFixture {
protected:
    std::map<std::string, std::string, std::less<>> passwords() const override
    {
        auto users = MqttFixture::passwords();
        for (const char* name : { "x%41", "x%2f", "x%zz", "x%" })
            users[name] = tokenOf(name);
        return users;
    }

    std::size_t droppedLines() const
    {
        const auto& lines = const_cast<MqttArrivalTest*>(this)->log().lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(),
            [](const std::string& line) { return line.find("messaging: dropped") != std::string::npos; }));
    }
};

TEST_F(MqttArrivalTest, MalformedOversizedAndStrangelyAddressedArrivalsAreDroppedWithOneLogLine)
{
    auto student = loggedIn("1010");
    auto valid = *MqttEnvelope::message("looks fine", 0);
    std::string oversized = R"({"text":")" + std::string(MqttEnvelope::kMaxMessageBytes, 'x') + R"(","sentAt":1})";
    struct Case {
        const char* name;
        const char* publisher;
        std::string topic;
        std::string payload;
        bool retain;
        const char* logged;
    } cases[] = {
        { "not JSON", "1011", MqttTopic::peerMessage(kApp, "1010", "1011"), "hello", false,
            "a peer message from 1011: its payload is not a JSON object" },
        { "a JSON array", "1011", MqttTopic::channelMessage(kApp, kChannel, "1011"), "[1, 2]", false,
            "a message in channel lesson-9001 from 1011: its payload is not a JSON object" },
        { "no text", "1011", MqttTopic::peerMessage(kApp, "1010", "1011"), R"({"sentAt": 1})", false,
            "has no text and send time" },
        { "a number for text", "1011", MqttTopic::peerMessage(kApp, "1010", "1011"), R"({"text": 5, "sentAt": 1})",
            false, "has no text and send time" },
        { "over the size limit", "1011", MqttTopic::peerMessage(kApp, "1010", "1011"), oversized, false,
            "is over the limit" },
        { "an unreadable presence", "1011", MqttTopic::presence(kApp, "1011"), "online!", true,
            "an unreadable presence of 1011" },
        { "an unreadable membership", "1011", MqttTopic::membership(kApp, kChannel, "1011"), "{}", true,
            "an unreadable membership of 1011" },
        { "an escaped safe letter in the sender", "x%41", "lesson/v1/sample%23im-app-key/peer/1010/from/x%41", valid,
            false, "a topic outside the scheme" },
        { "a lower-case escape in the sender", "x%2f", "lesson/v1/sample%23im-app-key/peer/1010/from/x%2f", valid,
            false, "a topic outside the scheme" },
        { "a broken escape in the sender", "x%zz", "lesson/v1/sample%23im-app-key/peer/1010/from/x%zz", valid, false,
            "a topic outside the scheme" },
        { "a cut escape in the sender", "x%", "lesson/v1/sample%23im-app-key/channel/lesson-9001/from/x%", valid, false,
            "a topic outside the scheme" },
    };
    // 1011 by hand: online and in the channel, so only the student hears what follows.
    mqtttest::RawMqttClient marker(broker().host(), broker().port(), "1011", tokenOf("1011"));
    ASSERT_TRUE(marker.isConnected());
    ASSERT_TRUE(marker.publish(MqttTopic::presence(kApp, "1011"), MqttEnvelope::presence({ true, "by-hand" }), true));
    ASSERT_TRUE(marker.publish(MqttTopic::membership(kApp, kChannel, "1011"), MqttEnvelope::membership("by-hand"), true));
    ASSERT_TRUE(waitFor([&] { return student->joined.size() == 1; }));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        student->received.clear();
        {
            mqtttest::RawMqttClient publisher(broker().host(), broker().port(), c.publisher, tokenOf(c.publisher));
            ASSERT_TRUE(publisher.isConnected());
            ASSERT_TRUE(publisher.publish(c.topic, c.payload, c.retain));
        }
        // A good message after it: once that is in, the bad one had its chance.
        auto text = "marker " + std::to_string(++round);
        ASSERT_TRUE(marker.publish(MqttTopic::peerMessage(kApp, "1010", "1011"), *MqttEnvelope::message(text, 0)));
        ASSERT_TRUE(waitFor([&] { return !student->received.empty(); }));
        ASSERT_EQ(student->received.size(), 1u);
        EXPECT_EQ(student->received[0].text, text);
        EXPECT_EQ(droppedLines(), 1u) << log().joined();
        EXPECT_TRUE(log().contains(c.logged)) << log().joined();
    }
    EXPECT_TRUE(student->left.empty()) << "an unreadable presence or membership made a member leave";
}

// What the broker lets through from one sender can still come faster than a
// receiver takes it (a receiver with lower limits, or arrivals bunched after a
// stall): the receiver drops the rest of that sender's messages, and not
// another sender's, and says so in one line.
TEST_F(MqttArrivalTest, ArrivalsAboveTheirSendersRateAreDroppedAndCountedInTheLog)
{
    // Twenty messages from each sender and no more within the test; his
    // presence is the channel's state, which no rate holds back.
    auto settings = quickSettings();
    settings.arrivalLimits = { 0.001, 20, 1e9, 1e9 };
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(brokerAddress(), settings));
    auto student = loggedIn("1010");
    mqtttest::RawMqttClient fast(broker().host(), broker().port(), "1011", tokenOf("1011"));
    mqtttest::RawMqttClient other(broker().host(), broker().port(), "1001", tokenOf("1001"));
    for (auto [sender, id] : { std::pair { &fast, "1011" }, std::pair { &other, "1001" } }) {
        ASSERT_TRUE(sender->isConnected());
        ASSERT_TRUE(sender->publish(MqttTopic::presence(kApp, id), MqttEnvelope::presence({ true, "by-hand" }), true));
    }
    log().clear();
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        auto text = "fast " + std::to_string(i);
        ASSERT_TRUE(fast.publish(MqttTopic::peerMessage(kApp, "1010", "1011"), *MqttEnvelope::message(text, 0)));
        if (i < 20)
            expected.push_back(text);
    }
    // Each of those was acknowledged, so queued for the student, before this one: once it is in, they were.
    ASSERT_TRUE(other.publish(MqttTopic::peerMessage(kApp, "1010", "1001"), *MqttEnvelope::message("after them", 0)));
    expected.push_back("after them");
    ASSERT_TRUE(waitFor([&] { return !student->received.empty() && student->received.back().text == "after them"; }))
        << student->received.size();
    std::vector<std::string> texts;
    for (const auto& message : student->received)
        texts.push_back(message.text);
    EXPECT_EQ(texts, expected);
    // Told at the first arrival taken after a drop (which may come before the
    // last drop), then at most once a second: not a line for each.
    EXPECT_GE(droppedLines(), 1u);
    EXPECT_LT(droppedLines(), 11u) << log().joined();
    EXPECT_TRUE(log().contains("above their sender's rate")) << log().joined();
}

TEST(MqttTopicTest, OutsideValuesAreOneLevelAndOnlyCanonicalLevelsParse)
{
    EXPECT_EQ(MqttTopic::channelMessage("sample#im-app-key", "a/b+#", "u 1"),
        "lesson/v1/sample%23im-app-key/channel/a%2Fb%2B%23/from/u%201");
    EXPECT_EQ(MqttTopic::encodeLevel(std::string("n\0l%", 4)), "n%00l%25");

    struct Case {
        const char* topic;
        bool parses;
        MqttTopic::Kind kind;
        const char* channelOrRecipient;
        const char* userId;
    } cases[] = {
        { "lesson/v1/app/online/1001", true, MqttTopic::Kind::Presence, "", "1001" },
        { "lesson/v1/app/channel/a%2Fb/member/1001", true, MqttTopic::Kind::Membership, "a/b", "1001" },
        { "lesson/v1/app/channel/g1/from/1001", true, MqttTopic::Kind::ChannelMessage, "g1", "1001" },
        { "lesson/v1/app/peer/1010/from/1001", true, MqttTopic::Kind::PeerMessage, "1010", "1001" },
        { "lesson/v1/app/peer/1010/from/1001/more", false, {}, "", "" },
        { "lesson/v1/app/peer/1010/to/1001", false, {}, "", "" },
        { "lesson/v1/app/channel//from/1001", false, {}, "", "" },
        { "lesson/v1/app/channel/g1/from/%41", false, {}, "", "" },
        { "lesson/v1/app/channel/g1/from/%2f", false, {}, "", "" },
        { "lesson/v1/app/channel/g1/from/a%2", false, {}, "", "" },
        { "lesson/v1/app/channel/g+/from/1001", false, {}, "", "" },
        { "lesson/v2/app/online/1001", false, {}, "", "" },
        { "other/v1/app/online/1001", false, {}, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        auto parsed = MqttTopic::parse(c.topic);
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->kind, c.kind);
        EXPECT_EQ(parsed->appId, "app");
        EXPECT_EQ(c.kind == MqttTopic::Kind::PeerMessage ? parsed->recipientId : parsed->channelId, c.channelOrRecipient);
        EXPECT_EQ(parsed->userId, c.userId);
    }
}

} // namespace
