#pragma once

#include "platform/foundation/BackgroundQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Sends HTTP requests either on a worker thread of the pool its work names,
// handing the result to the main queue, or blocking the calling thread.
// Destroying the session, or cancelAll(), ends every exchange still running
// as cancelled.
class HttpSession {
public:
    using Completion = std::function<void(HttpResponse)>;

    explicit HttpSession(BackgroundWork work = BackgroundWork::Network);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends on a background worker; `completion` then runs on the main queue.
    void send(HttpRequest request, Completion completion);
    // Sends on the calling thread and waits for the answer, an error or the
    // request's timeout.
    HttpResponse sendAndWait(const HttpRequest& request);
    void cancelAll();

private:
    // Shared with the exchanges in flight, which may outlive the session.
    struct CancelState {
        std::atomic<std::uint64_t> generation { 0 };
    };
    std::function<bool()> cancelCheck() const;

    BackgroundWork m_work;
    std::shared_ptr<CancelState> m_cancel { std::make_shared<CancelState>() };
};

} // namespace platform
