// The plugin loaded by a real broker: what reaches a classmate and what the
// broker answers when one user logs in again and again, each time leaving a
// will.
#include "tests/platform/rtm_mqtt/RawMqttClient.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/BrokerLogIn.h"
#include "tests/support/net/MosquittoBroker.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using testsupport::BrokerLogIn;
using Answer = BrokerLogIn::Answer;

namespace testsupport {

void PrintTo(BrokerLogIn::Answer answer, std::ostream* out)
{
    *out << (answer == BrokerLogIn::Answer::Accepted ? "accepted" : answer == BrokerLogIn::Answer::Refused ? "refused" : "closed");
}

} // namespace testsupport

namespace {

std::string topic(const std::string& rest) { return "lesson/v1/test-app/" + rest; }

class BrokerLimitsPluginTest : public testsupport::ProcessFixture {
protected:
    // A broker with the project's configuration and these plugin options.
    bool startBroker(const std::string& pluginOptions)
    {
        broker = std::make_unique<testsupport::MosquittoBroker>(
            std::map<std::string, std::string, std::less<>> { { "1001", "t1001" }, { "1010", "t1010" }, { "1011", "t1011" } });
        broker->setExtraConfiguration(pluginOptions);
        if (!broker->start()) {
            ADD_FAILURE() << broker->error();
            return false;
        }
        return true;
    }
    BrokerLogIn logIn(const std::string& user, const std::string& token, const std::string& willTopic = {},
        const std::string& willPayload = {})
    {
        return { broker->host(), broker->port(), user, token, willTopic, willPayload };
    }
    // A will from another user, dropped after everything before it: once it
    // reached `reader`, every will published before it has too.
    bool markerReached(mqtttest::RawMqttClient& reader)
    {
        if (logIn("1001", "t1001", topic("online/1001"), "marker").logInAndDrop() != Answer::Accepted)
            return false;
        return reader.receiveUntil(topic("online/1001"), 30);
    }

    std::unique_ptr<testsupport::MosquittoBroker> broker;
};

// Wills are published by the broker in the name of the user whose
// connection dropped: they count against his bound as his messages do.
TEST_F(BrokerLimitsPluginTest, WillsCountAgainstTheirSendersBound)
{
    // Log-ins are not what holds him back here: only what he publishes, up to 100,000 bytes.
    ASSERT_TRUE(startBroker("plugin_opt_burst_logins 1000\nplugin_opt_bytes_per_second 1\nplugin_opt_burst_bytes 100000"));
    mqtttest::RawMqttClient classmate(broker->host(), broker->port(), "1011", "t1011");
    ASSERT_TRUE(classmate.subscribe(topic("#")));

    const std::string will(30000, 'w');
    for (int attempt = 0; attempt < 40; ++attempt) {
        auto where = attempt % 2 ? topic("channel/lesson-1/from/1010") : topic("online/1010");
        ASSERT_EQ(logIn("1010", "t1010", where, will).logInAndDrop(), Answer::Accepted) << attempt;
    }
    ASSERT_TRUE(markerReached(classmate));

    int wills = 0;
    for (const auto& message : classmate.received())
        wills += message.topic.ends_with("/1010");
    EXPECT_EQ(wills, 3) << "three wills of 30,000 bytes fit the burst of 100,000, a fourth does not";
    EXPECT_NE(broker->output().find("publish limits: refused"), std::string::npos) << broker->output();
}

// Log-ins above a user's rate are closed before the broker answers, so that
// his client tries again later; a wrong password costs the user nothing, so
// that nobody can use up another's log-ins; and the broker's log gets no
// line per connection.
TEST_F(BrokerLimitsPluginTest, LogInsAboveTheRateAreClosedUnansweredAndWrongPasswordsCostNothing)
{
    ASSERT_TRUE(startBroker("plugin_opt_logins_per_second 0.001\nplugin_opt_burst_logins 3"));
    struct Step {
        const char* user;
        const char* token;
        int times;
        Answer answer;
    } steps[] = {
        { "1010", "t1010", 3, Answer::Accepted },
        { "1010", "t1010", 2, Answer::Closed },
        { "1011", "wrong", 10, Answer::Refused },
        { "1011", "t1011", 3, Answer::Accepted },
        { "1011", "t1011", 1, Answer::Closed },
        { "1010", "wrong", 1, Answer::Closed },
        { "1001", "t1001", 1, Answer::Accepted },
    };
    auto logSize = broker->output().size();
    for (const auto& step : steps)
        for (int time = 0; time < step.times; ++time)
            EXPECT_EQ(logIn(step.user, step.token).logInAndDrop(), step.answer) << step.user << " " << step.token << " #" << time;

    mqtttest::RawMqttClient reader(broker->host(), broker->port(), "1001", "t1001");
    ASSERT_TRUE(reader.subscribe(topic("#")));
    ASSERT_TRUE(markerReached(reader)) << "the last log-in made the broker publish the will";
    auto log = broker->output().substr(logSize);
    EXPECT_NE(log.find("log-in limits: refused 1 log-in above their user's rate (1010: 1)"), std::string::npos) << log;
    EXPECT_LT(log.size(), 1000u) << log;
}

} // namespace
