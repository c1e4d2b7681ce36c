#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Keeps one session on the media server alive: a "keepalive" request every
// `interval` seconds of real time, on a thread of its own, so that a main
// thread that is busy for a while (or a test's manual clock) never lets the
// server end a session that is in use. The requests go one after another
// over one kept connection. Only an "ack" keeps the session: the first
// request that gets no answer or any other (a refusal such as 403 for a
// token the server no longer admits, the server's word that it no longer
// knows the session) goes to `lost` on the main queue, once, and ends the
// keeping. Stopping never blocks the caller.
class JanusKeepAlive {
public:
    // `endedByServer`: the server said it no longer knows the session.
    using Lost = std::function<void(std::string reason, bool endedByServer)>;

    // `body` is the request's JSON without its transaction id.
    JanusKeepAlive(std::string url, std::string body, double interval, Lost lost);
    ~JanusKeepAlive();
    JanusKeepAlive(const JanusKeepAlive&) = delete;
    JanusKeepAlive& operator=(const JanusKeepAlive&) = delete;

    void stop();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped { false };
    };
    std::shared_ptr<Shared> m_shared { std::make_shared<Shared>() };
    std::shared_ptr<std::atomic<bool>> m_ended { std::make_shared<std::atomic<bool>>(false) };
    std::thread m_thread;
};

} // namespace platform
