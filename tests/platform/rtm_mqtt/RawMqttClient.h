#pragma once

#include <string>
#include <vector>

struct mosquitto;

namespace mqtttest {

// A bare MQTT client that publishes whatever a test tells it to, where it
// tells it to, as a hostile or broken peer would. It logs in as `userId`
// with `token`. It reads from the broker only while one of its calls runs,
// so one left alone is a receiver that has stopped reading; the broker keeps
// it connected for one and a half times `keepAliveSeconds` of that.
class RawMqttClient {
public:
    RawMqttClient(const std::string& host, int port, const std::string& userId, const std::string& token,
        int keepAliveSeconds = 30);
    ~RawMqttClient();
    RawMqttClient(const RawMqttClient&) = delete;
    RawMqttClient& operator=(const RawMqttClient&) = delete;

    bool isConnected() const { return m_connected; }
    // Publishes at least once and waits (bounded) for the broker's
    // acknowledgement, which the broker gives even when its access rules
    // drop the message.
    bool publish(const std::string& topic, const std::string& payload, bool retain = false);
    // Publishes `count` copies as fast as the broker takes them (at most
    // `window` unacknowledged at a time). False when the broker stops answering.
    bool flood(const std::string& topic, const std::string& payload, int count, int window = 64);
    // Subscribes and waits (bounded) for the broker's answer, which it gives
    // even when its access rules will deliver nothing there.
    bool subscribe(const std::string& filter);
    // Runs the client until a message on `topic` arrived (bounded); what
    // arrives meanwhile is kept in received().
    bool receiveUntil(const std::string& topic, double seconds = 5);

    struct Message {
        std::string topic;
        std::string payload;
        bool retained { false };
    };
    const std::vector<Message>& received() const;

private:
    mosquitto* m_mosquitto { nullptr };
    bool m_connected { false };
};

} // namespace mqtttest
