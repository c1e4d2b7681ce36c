#include "tests/platform/rtm_mqtt/RawMqttClient.h"

#include <mosquitto.h>

#include <chrono>

namespace mqtttest {

namespace {

// Runs the client's loop on the calling thread until `done` or five seconds.
template<typename Done>
bool loopUntil(mosquitto* handle, Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline || mosquitto_loop(handle, 50, 1) != MOSQ_ERR_SUCCESS)
            return false;
    }
    return true;
}

struct RawState {
    int connack { -1 };
    int acknowledged { 0 };
};

} // namespace

RawMqttClient::RawMqttClient(const std::string& host, int port, const std::string& userId, const std::string& token)
{
    mosquitto_lib_init();
    auto* state = new RawState;
    m_mosquitto = mosquitto_new(nullptr, true, state);
    mosquitto_username_pw_set(m_mosquitto, userId.c_str(), token.c_str());
    mosquitto_connect_callback_set(m_mosquitto, [](mosquitto*, void* data, int code) { static_cast<RawState*>(data)->connack = code; });
    mosquitto_publish_callback_set(m_mosquitto, [](mosquitto*, void* data, int) { ++static_cast<RawState*>(data)->acknowledged; });
    if (mosquitto_connect(m_mosquitto, host.c_str(), port, 30) != MOSQ_ERR_SUCCESS)
        return;
    m_connected = loopUntil(m_mosquitto, [state] { return state->connack >= 0; }) && state->connack == 0;
}

RawMqttClient::~RawMqttClient()
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    if (m_connected) {
        mosquitto_disconnect(m_mosquitto);
        mosquitto_loop(m_mosquitto, 50, 1);
    }
    mosquitto_destroy(m_mosquitto);
    delete state;
}

bool RawMqttClient::publish(const std::string& topic, const std::string& payload, bool retain)
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    int before = state->acknowledged;
    if (mosquitto_publish(m_mosquitto, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain)
        != MOSQ_ERR_SUCCESS)
        return false;
    return loopUntil(m_mosquitto, [state, before] { return state->acknowledged > before; });
}

} // namespace mqtttest
