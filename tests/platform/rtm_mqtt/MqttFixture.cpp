/*
 * Starts a private Mosquitto broker that knows the users from passwords(), then installs the MQTT
 * back end pointed at it with quickSettings(); TearDown undoes this in reverse order. loggedIn
 * drives a BrokerUser through log-in and an optional join, waiting on its completion count after
 * each step.
 */
#include "tests/platform/rtm_mqtt/MqttFixture.h"

#include "platform/rtm/RtmTypes.h"

namespace mqtttest {

using namespace platform;

void MqttFixture::SetUp()
{
    ProcessFixture::SetUp();
    m_broker = std::make_unique<testsupport::MosquittoBroker>(passwords());
    ASSERT_TRUE(m_broker->start()) << m_broker->error();
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(brokerAddress(), quickSettings()));
}

void MqttFixture::TearDown()
{
    // Uninstalls the back end before the broker is destroyed, the reverse of SetUp.
    RtmBackend::setCurrent(nullptr);
    m_broker.reset();
    ProcessFixture::TearDown();
}

MqttConnectionSettings MqttFixture::quickSettings()
{
    MqttConnectionSettings settings;
    settings.loginTimeoutSeconds = 5;
    settings.reconnectFirstDelaySeconds = 0.05;
    settings.reconnectLongestDelaySeconds = 0.5;
    settings.closeGraceSeconds = 1;
    return settings;
}

std::map<std::string, std::string, std::less<>> MqttFixture::passwords() const
{
    std::map<std::string, std::string, std::less<>> users;
    for (const char* id : { "1001", "1010", "1011" })
        users[id] = tokenOf(id);
    return users;
}

std::shared_ptr<BrokerUser> MqttFixture::loggedIn(const std::string& userId, const std::string& channel)
{
    auto user = BrokerUser::create(kApp, userId);
    user->login(tokenOf(userId));
    EXPECT_TRUE(waitForResults(*user, 1)) << userId << " never finished logging in";
    EXPECT_EQ(user->lastResult(), RtmError::Ok) << userId << " could not log in";
    if (!channel.empty()) {
        user->join(channel);
        // Results accumulate: the log-in was the first, so the join's completion is the second.
        EXPECT_TRUE(waitForResults(*user, 2)) << userId << " never finished joining " << channel;
        EXPECT_EQ(user->lastResult(), RtmError::Ok) << userId << " could not join " << channel;
    }
    return user;
}

} // namespace mqtttest
