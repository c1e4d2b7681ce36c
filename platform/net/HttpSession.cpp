/*
 * Runs each exchange through HttpTransfer::perform, either on a background worker with the answer
 * posted to the main queue, or on the caller's thread. Cancellation rests on a generation counter
 * shared with every exchange's cancel check: cancelAll bumps it, so every check taken earlier
 * answers true.
 */
#include "platform/net/HttpSession.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpTransfer.h"

namespace platform {

HttpSession::HttpSession(BackgroundWork work)
    : m_work(work)
{
}

HttpSession::~HttpSession() { cancelAll(); }

// The lambda holds its own reference to the counter, so a worker can keep asking after the session
// is destroyed.
std::function<bool()> HttpSession::cancelCheck() const
{
    // An exchange is cancelled once the generation it started in has passed.
    return [state = m_cancel, started = m_cancel->generation.load()] { return state->generation.load() != started; };
}

void HttpSession::send(HttpRequest request, Completion completion)
{
    dispatchBackground(
        [request = std::move(request), completion = std::move(completion), shouldCancel = cancelCheck()]() mutable {
            HttpResponse response = HttpTransfer::perform(request, shouldCancel);
            dispatchMain([completion = std::move(completion), response = std::move(response)]() mutable {
                if (completion)
                    completion(std::move(response));
            });
        },
        m_work);
}

HttpResponse HttpSession::sendAndWait(const HttpRequest& request) { return HttpTransfer::perform(request, cancelCheck()); }

void HttpSession::cancelAll() { ++m_cancel->generation; }

} // namespace platform
