/*
 * Logs in to an MQTT broker with the user and token, optionally leaving a retained QoS 1 will, and
 * waits up to 10 s for the connect answer. A broker that accepts the log-in then sees the socket
 * simply break, with no disconnect sent.
 */
#include "tests/support/net/BrokerLogIn.h"

#include <mosquitto.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>

namespace testsupport {

BrokerLogIn::Answer BrokerLogIn::logInAndDrop() const
{
    mosquitto_lib_init();
    std::optional<int> code;
    // The optional answer code is the callback's user data; the handle is destroyed on every
    // return path.
    std::unique_ptr<mosquitto, decltype(&mosquitto_destroy)> handle(mosquitto_new(nullptr, true, &code), mosquitto_destroy);
    mosquitto_username_pw_set(handle.get(), user.c_str(), token.c_str());
    if (!willTopic.empty())
        mosquitto_will_set(
            handle.get(), willTopic.c_str(), static_cast<int>(willPayload.size()), willPayload.data(), 1, true);
    mosquitto_connect_callback_set(handle.get(), [](mosquitto*, void* data, int answer) {
        *static_cast<std::optional<int>*>(data) = answer;
    });
    // 30 s is the keep-alive interval.
    if (mosquitto_connect(handle.get(), host.c_str(), port, 30) != MOSQ_ERR_SUCCESS)
        return Answer::Closed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!code && std::chrono::steady_clock::now() < deadline) {
        // Each pass waits up to 50 ms; a loop error ends waiting, and with no answer the result is
        // Closed.
        if (mosquitto_loop(handle.get(), 50, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
    if (!code)
        return Answer::Closed;
    if (*code != 0)
        return Answer::Refused;
    // No DISCONNECT: the broker sees the connection break and publishes the will.
    ::shutdown(mosquitto_socket(handle.get()), SHUT_RDWR);
    return Answer::Accepted;
}

} // namespace testsupport
