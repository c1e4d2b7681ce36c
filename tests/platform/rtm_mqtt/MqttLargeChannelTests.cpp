// A channel as large as a real lesson's audience: its members' presences
// and memberships are retained on the broker and arrive in one burst when a
// client joins or comes back, while the client's main thread may be busy.
#include "platform/foundation/Log.h"
#include "platform/rtm/RtmTypes.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttRtmChannel.h"
#include "platform/rtm/mqtt/MqttRtmClient.h"
#include "platform/rtm/mqtt/MqttTopic.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/platform/rtm_mqtt/RawMqttClient.h"
#include "tests/platform/rtm_mqtt/TcpRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

using namespace platform;
using mqtttest::kApp;
using mqtttest::kChannel;

namespace {

constexpr int kMembers { 1000 };
// Long enough for the broker to send the whole burst while the main thread is away.
constexpr auto kBusy = std::chrono::milliseconds(500);

std::string memberId(int index) { return std::to_string(5000 + index); }

class MqttLargeChannelTest : public mqtttest::MqttFixture {
protected:
    std::map<std::string, std::string, std::less<>> passwords() const override
    {
        auto users = MqttFixture::passwords();
        for (int i = 0; i < kMembers; ++i)
            users[memberId(i)] = tokenOf(memberId(i));
        return users;
    }

    // Each member says it is online and in the channel, retained, as its own
    // client would, and goes away without a word (no last will).
    bool seedMembers(int first, int end)
    {
        int count = end - first;
        std::atomic<int> seeded { 0 };
        std::vector<std::thread> seeders;
        constexpr int threads = 4;
        for (int t = 0; t < threads; ++t) {
            seeders.emplace_back([&, t] {
                for (int i = t; i < count; i += threads) {
                    auto id = memberId(first + i);
                    mqtttest::RawMqttClient member(broker().host(), broker().port(), id, tokenOf(id));
                    if (member.isConnected()
                        && member.publish(MqttTopic::presence(kApp, id), MqttEnvelope::presence({ true, "s" + id }), true)
                        && member.publish(MqttTopic::membership(kApp, kChannel, id), MqttEnvelope::membership("s" + id), true))
                        ++seeded;
                }
            });
        }
        for (auto& seeder : seeders)
            seeder.join();
        return seeded == count;
    }

    // The members the client knows in its channel.
    static std::size_t membersKnownTo(const mqtttest::BrokerUser& user)
    {
        auto channel = std::dynamic_pointer_cast<MqttRtmChannel>(user.channel());
        return channel ? channel->members().size() : 0;
    }
};

// With the members' state retained, a join completes and knows every one
// of them, also when the main thread is away while the burst arrives (a
// window being built). The join times are printed for the record.
TEST_F(MqttLargeChannelTest, AJoinKnowsEveryRetainedMemberAlsoWhileTheMainThreadIsBusy)
{
    struct Case {
        int members;
        bool busy;
    } cases[] = { { 100, false }, { 300, false }, { kMembers, false }, { kMembers, true } };
    int seeded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.members) + (c.busy ? " members, busy" : " members"));
        if (seeded < c.members) {
            ASSERT_TRUE(seedMembers(seeded, c.members));
            seeded = c.members;
        }
        auto student = loggedIn("1010", "");
        auto asked = std::chrono::steady_clock::now();
        student->join(kChannel);
        if (c.busy)
            std::this_thread::sleep_for(kBusy);
        ASSERT_TRUE(waitForResults(*student, 2)) << "the join never completed";
        std::cout << "join with " << c.members << " retained members" << (c.busy ? ", the main thread busy 0.5 s" : "")
                  << ": " << std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count() << " s"
                  << std::endl;
        EXPECT_EQ(student->lastResult(), RtmError::Ok);
        EXPECT_EQ(membersKnownTo(*student), static_cast<std::size_t>(c.members));
        EXPECT_TRUE(student->joined.empty()) << "those already there are not news";
        student->logout();
        ASSERT_TRUE(waitForResults(*student, 3));
    }
}

// Back after an interruption, the client is told every member again
// (presences and memberships, twice the burst of a join) while its main
// thread is busy: it resumes, and forgets nobody who is still there.
TEST_F(MqttLargeChannelTest, AReturnWhileTheMainThreadIsBusyKeepsEveryMember)
{
    ASSERT_TRUE(seedMembers(0, kMembers));
    mqtttest::TcpRelay relay(broker().host(), broker().port());
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { "127.0.0.1", relay.port() }, quickSettings()));
    auto student = loggedIn("1010");
    ASSERT_EQ(membersKnownTo(*student), static_cast<std::size_t>(kMembers));

    relay.cut();
    ASSERT_TRUE(waitFor([&] { return student->states.back().state == RtmConnectionState::Reconnecting; }));
    // The main thread is away just as the client has asked for everything again.
    Log::setSink([](const std::string& line) {
        if (line.find("catching up") != std::string::npos)
            std::this_thread::sleep_for(kBusy);
    });
    relay.restore();
    ASSERT_TRUE(waitFor([&] { return student->states.back().state == RtmConnectionState::Connected; }))
        << "the client never resumed";
    EXPECT_EQ(membersKnownTo(*student), static_cast<std::size_t>(kMembers));
    EXPECT_TRUE(student->left.empty()) << student->left.size() << " members reported gone, the first "
                                       << (student->left.empty() ? "" : student->left.front());
}

// A broker that hangs while a client joins: the join does not wait for ever
// but fails within the sync timeout, leaving the channel so that a later
// join (once the broker answers again) succeeds.
TEST_F(MqttLargeChannelTest, AJoinTheBrokerDoesNotAnswerInTimeFailsAndCanBeMadeAgain)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010", "");
    broker().pause();
    student->join(kChannel);
    waitUntil([] { return false; }, 0.2);
    EXPECT_TRUE(student->results.size() == 1) << "completed with the broker hung";
    advance(quickSettings().syncTimeoutSeconds);
    ASSERT_TRUE(waitForResults(*student, 2));
    EXPECT_EQ(student->lastResult(), RtmError::ServiceUnreachable);
    EXPECT_TRUE(log().contains("did not hand over channel lesson-9001 in time")) << log().joined();
    broker().resume();

    student->join(kChannel);
    ASSERT_TRUE(waitForResults(*student, 3));
    EXPECT_EQ(student->lastResult(), RtmError::Ok);
    student->sendToChannel("in at last");
    ASSERT_TRUE(waitFor([&] { return !teacher->received.empty(); }));
    EXPECT_EQ(teacher->received[0].senderId, "1010");
}

// A return the broker does not catch up in time (it hangs just as the
// client asked for the lesson's state again) is made again over a fresh
// connection, and then completes with every member still known.
TEST_F(MqttLargeChannelTest, AReturnTheBrokerDoesNotCatchUpInTimeIsMadeAgain)
{
    auto teacher = loggedIn("1001");
    mqtttest::TcpRelay relay(broker().host(), broker().port());
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { "127.0.0.1", relay.port() }, quickSettings()));
    auto student = loggedIn("1010");
    ASSERT_EQ(membersKnownTo(*student), 1u);

    relay.cut();
    ASSERT_TRUE(waitFor([&] { return student->states.back().state == RtmConnectionState::Reconnecting; }));
    // Held by the sink itself, which outlives this test's locals until the fixture ends.
    auto hung = std::make_shared<bool>(false);
    auto lines = std::make_shared<std::vector<std::string>>();
    Log::setSink([this, hung, lines](const std::string& line) {
        lines->push_back(line);
        if (!*hung && line.find("catching up") != std::string::npos) {
            *hung = true;
            broker().pause();
        }
    });
    relay.restore();
    ASSERT_TRUE(waitFor([&] { return *hung; }));
    advance(quickSettings().syncTimeoutSeconds);
    broker().resume();
    ASSERT_TRUE(waitFor([&] { return student->states.back().state == RtmConnectionState::Connected; }))
        << "the client never resumed";
    EXPECT_EQ(membersKnownTo(*student), 1u);
    EXPECT_TRUE(student->left.empty());
    EXPECT_EQ(std::count_if(lines->begin(), lines->end(),
                  [](const std::string& line) { return line.find("in time; connecting again") != std::string::npos; }),
        1);
    Log::setSink({});
    teacher->sendToChannel("back");
    ASSERT_TRUE(waitFor([&] { return !student->received.empty(); }));
    EXPECT_EQ(student->received[0].senderId, "1001");
}

} // namespace
