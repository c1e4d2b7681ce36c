#pragma once

#include "platform/rtm/RtmBackend.h"
#include "platform/rtm/mqtt/MqttConnectionSettings.h"
#include "platform/rtm/mqtt/MqttRtmBackend.h"
#include "tests/platform/rtm_mqtt/BrokerUser.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/MosquittoBroker.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace mqtttest {

// The application id of the sample lesson's messaging page: its '#' must
// never become a wildcard.
inline constexpr const char* kApp = "sample#im-app-key";
inline constexpr const char* kChannel = "lesson-9001";

// A private broker with three users (1001, 1010, 1011, token "token-<id>")
// and the networked back end installed in front of it. Waits run the main
// loop in real time, bounded.
class MqttFixture : public testsupport::ProcessFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Quick to give up and to reconnect, so that failures show fast.
    static platform::MqttConnectionSettings quickSettings();
    virtual std::map<std::string, std::string, std::less<>> passwords() const;
    static std::string tokenOf(const std::string& userId) { return "token-" + userId; }

    bool waitFor(const std::function<bool()>& done, double seconds = 10) { return waitUntil(done, seconds); }
    // A user logged in with its own token and, unless `channel` is empty, in that channel.
    std::shared_ptr<BrokerUser> loggedIn(const std::string& userId, const std::string& channel = kChannel);
    // Waits until `user` has `count` completions.
    bool waitForResults(const BrokerUser& user, std::size_t count)
    {
        return waitFor([&] { return user.results.size() >= count; });
    }

    testsupport::MosquittoBroker& broker() { return *m_broker; }
    platform::BrokerAddress brokerAddress() const { return { m_broker->host(), m_broker->port() }; }

private:
    std::unique_ptr<testsupport::MosquittoBroker> m_broker;
};

} // namespace mqtttest
