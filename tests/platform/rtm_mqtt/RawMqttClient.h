#pragma once

#include <string>

struct mosquitto;

namespace mqtttest {

// A bare MQTT client that publishes whatever a test tells it to, where it
// tells it to, as a hostile or broken peer would. It logs in as `userId`
// with `token`.
class RawMqttClient {
public:
    RawMqttClient(const std::string& host, int port, const std::string& userId, const std::string& token);
    ~RawMqttClient();
    RawMqttClient(const RawMqttClient&) = delete;
    RawMqttClient& operator=(const RawMqttClient&) = delete;

    bool isConnected() const { return m_connected; }
    // Publishes at least once and waits (bounded) for the broker's
    // acknowledgement, which the broker gives even when its access rules
    // drop the message.
    bool publish(const std::string& topic, const std::string& payload, bool retain = false);

private:
    mosquitto* m_mosquitto { nullptr };
    bool m_connected { false };
};

} // namespace mqtttest
