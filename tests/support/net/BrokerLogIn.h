#pragma once

#include <string>

namespace testsupport {

// One log-in to a broker by a bare client, as a participant running his own
// program would try it: with a will when `willTopic` is not empty (retained,
// at least once), dropped without a DISCONNECT once the broker accepted it,
// so that the broker publishes the will.
struct BrokerLogIn {
    std::string host;
    int port { 0 };
    std::string user;
    std::string token;
    std::string willTopic;
    std::string willPayload;

    enum class Answer {
        Accepted,
        // The broker answered with a refusal, which a client takes as final.
        Refused,
        // The broker closed the connection without answering, which a client
        // takes as a dropped connection and tries again later.
        Closed,
    };
    // Waits for the broker's answer a bounded time (Closed when it never comes).
    Answer logInAndDrop() const;
};

} // namespace testsupport
