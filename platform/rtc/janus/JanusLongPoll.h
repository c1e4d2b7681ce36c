#pragma once

#include "platform/net/HttpResponse.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// Waits for a session's events with one long GET after another on a thread
// of its own (an exchange may last half a minute, which would hold a worker
// of the shared network pool). Each answer goes to `delivery` on the main
// queue. The polls go one after another over one kept connection. Polling
// ends at the first answer that says the session is lost (no answer, a
// refusal, an unknown session: JanusAnswer), or at stop(); stopping never
// blocks the caller: the thread finishes its exchange (cancelled within
// about a second) on its own.
class JanusLongPoll {
public:
    using Delivery = std::function<void(HttpResponse)>;

    JanusLongPoll(std::string url, Delivery delivery);
    ~JanusLongPoll();
    JanusLongPoll(const JanusLongPoll&) = delete;
    JanusLongPoll& operator=(const JanusLongPoll&) = delete;

    void stop();
    // Whether polling is over: stopped, or ended by an answer.
    bool hasEnded() const { return m_shared->ended; }

    // The server holds a poll up to 30 seconds before it answers with a
    // keep-alive; this leaves room for a slow answer.
    static constexpr double kPollTimeoutSeconds = 45;

private:
    struct Shared {
        std::atomic<bool> stopped { false };
        std::atomic<bool> ended { false };
    };
    std::shared_ptr<Shared> m_shared { std::make_shared<Shared>() };
    std::thread m_thread;
};

} // namespace platform
