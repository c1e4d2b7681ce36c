/*
 * Wraps a libmosquitto client that runs entirely on the caller's thread. Each public call sends
 * one request and then pumps mosquitto_loop until a callback has updated the heap-allocated
 * RawState kept as the library's userdata, or until a deadline passes. The state holds counters
 * for the connection answer, publish acknowledgements and subscription answers, plus every message
 * received. Methods compare a counter's value before and after their request. The destructor
 * disconnects when connected, destroys the handle, and then frees the state.
 */
#include "tests/platform/rtm_mqtt/RawMqttClient.h"

#include <mosquitto.h>

#include <chrono>
#include <cstddef>

namespace mqtttest {

namespace {

// Runs the client's loop on the calling thread until `done` or five seconds.
template<typename Done>
bool loopUntil(mosquitto* handle, Done done, double seconds = 5)
{
    // The double is converted to the steady clock's unit; for example, 0.5 becomes 500 ms.
    auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
        // Each pass waits at most 50 ms for traffic, so a deadline can be overshot by about that
        // much. Any loop error, such as the broker closing the connection, ends the wait as a
        // failure.
        if (std::chrono::steady_clock::now() >= deadline || mosquitto_loop(handle, 50, 1) != MOSQ_ERR_SUCCESS)
            return false;
    }
    return true;
}

struct RawState {
    // -1 means that no connection answer has come yet. The connect callback stores the broker's
    // code, where 0 means accepted.
    int connack { -1 };
    // Counts acknowledged QoS 1 publishes. publish() and flood() measure progress as a difference
    // from its value when they started.
    int acknowledged { 0 };
    int subscribed { 0 };
    std::vector<RawMqttClient::Message> received;
};

} // namespace

RawMqttClient::RawMqttClient(
    const std::string& host, int port, const std::string& userId, const std::string& token, int keepAliveSeconds)
{
    mosquitto_lib_init();
    auto* state = new RawState;
    // A null id and a clean session; `state` becomes the userdata through which every callback and
    // method reaches RawState.
    m_mosquitto = mosquitto_new(nullptr, true, state);
    mosquitto_username_pw_set(m_mosquitto, userId.c_str(), token.c_str());
    mosquitto_connect_callback_set(m_mosquitto, [](mosquitto*, void* data, int code) { static_cast<RawState*>(data)->connack = code; });
    mosquitto_publish_callback_set(m_mosquitto, [](mosquitto*, void* data, int) { ++static_cast<RawState*>(data)->acknowledged; });
    mosquitto_subscribe_callback_set(m_mosquitto,
        [](mosquitto*, void* data, int, int, const int*) { ++static_cast<RawState*>(data)->subscribed; });
    mosquitto_message_callback_set(m_mosquitto, [](mosquitto*, void* data, const mosquitto_message* message) {
        // A null topic becomes empty. The payload is copied by its length, so zero bytes inside it
        // survive.
        static_cast<RawState*>(data)->received.push_back({ message->topic ? message->topic : "",
            std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
            message->retain });
    });
    // On an immediate connect failure m_connected stays false. The state still hangs off the
    // handle, so the destructor frees it.
    if (mosquitto_connect(m_mosquitto, host.c_str(), port, keepAliveSeconds) != MOSQ_ERR_SUCCESS)
        return;
    // Connected only if the broker answered within five seconds with code 0. A refusal stores a
    // nonzero code and ends the wait with false.
    m_connected = loopUntil(m_mosquitto, [state] { return state->connack >= 0; }) && state->connack == 0;
}

RawMqttClient::~RawMqttClient()
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    if (m_connected) {
        mosquitto_disconnect(m_mosquitto);
        // One loop pass sends the DISCONNECT before the handle goes away.
        mosquitto_loop(m_mosquitto, 50, 1);
    }
    mosquitto_destroy(m_mosquitto);
    // The state is freed only after mosquitto_destroy, so no callback can reach it afterwards.
    delete state;
}

bool RawMqttClient::publish(const std::string& topic, const std::string& payload, bool retain)
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    int before = state->acknowledged;
    // QoS 1 makes the broker answer with an acknowledgement, which the publish callback counts.
    if (mosquitto_publish(m_mosquitto, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain)
        != MOSQ_ERR_SUCCESS)
        return false;
    return loopUntil(m_mosquitto, [state, before] { return state->acknowledged > before; });
}

bool RawMqttClient::flood(const std::string& topic, const std::string& payload, int count, int window)
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    int first = state->acknowledged;
    for (int sent = 0; sent < count; ++sent) {
        // Before each send, this waits until the unacknowledged count (sent minus acknowledgements
        // since `first`) is below `window`. With a window of 64, the 65th publish (sent == 64)
        // waits for at least one acknowledgement.
        if (!loopUntil(m_mosquitto, [&] { return sent - (state->acknowledged - first) < window; }))
            return false;
        if (mosquitto_publish(m_mosquitto, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false)
            != MOSQ_ERR_SUCCESS)
            return false;
    }
    // The remaining acknowledgements get 60 seconds rather than the default five, since a large
    // count can take long to drain.
    return loopUntil(m_mosquitto, [&] { return state->acknowledged - first >= count; }, 60);
}

bool RawMqttClient::subscribe(const std::string& filter)
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    int before = state->subscribed;
    // QoS 1 subscription; the broker's answer increments `subscribed`.
    if (mosquitto_subscribe(m_mosquitto, nullptr, filter.c_str(), 1) != MOSQ_ERR_SUCCESS)
        return false;
    return loopUntil(m_mosquitto, [state, before] { return state->subscribed > before; });
}

bool RawMqttClient::receiveUntil(const std::string& topic, double seconds)
{
    auto* state = static_cast<RawState*>(mosquitto_userdata(m_mosquitto));
    return loopUntil(
        m_mosquitto,
        [&] {
            // Every message received so far is scanned, including those from earlier calls, so a
            // topic already seen returns true at once.
            for (const auto& message : state->received)
                if (message.topic == topic)
                    return true;
            return false;
        },
        seconds);
}

const std::vector<RawMqttClient::Message>& RawMqttClient::received() const
{
    // The reference stays usable until destruction, but a later call that receives messages may
    // reallocate the vector and invalidate references to its elements.
    return static_cast<RawState*>(mosquitto_userdata(m_mosquitto))->received;
}

} // namespace mqtttest
