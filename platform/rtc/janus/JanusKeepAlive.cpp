/*
 * Runs a keepalive loop on its own thread. Each interval is waited out on a condition variable
 * that stop() can wake; then the session's JSON is posted with a fresh transaction id over one
 * connection. The loop ends at a stop, or at the first answer JanusAnswer counts as a failure,
 * which it posts once to the main queue. The thread and stop() share only the mutex-guarded
 * stopped flag, and the ended flag tells RetiredThreads when the thread is done.
 */
#include "platform/rtc/janus/JanusKeepAlive.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpConnection.h"
#include "platform/rtc/janus/JanusAnswer.h"
#include "platform/rtc/janus/RetiredThreads.h"

#include <chrono>

namespace platform {

namespace {

constexpr double kKeepAliveTimeoutSeconds = 10;

} // namespace

JanusKeepAlive::JanusKeepAlive(std::string url, std::string body, double interval, Lost lost)
{
    m_thread = std::thread([shared = m_shared, ended = m_ended, url = std::move(url), body = std::move(body), interval,
                               lost = std::move(lost)] {
        // A body that does not parse is sent as an empty object carrying only its transaction id.
        auto request = parseJson(body).value_or(nlohmann::json::object());
        auto cancelled = [shared] {
            std::lock_guard lock(shared->mutex);
            return shared->stopped;
        };
        {
            HttpConnection connection;
            for (std::uint64_t count = 1;; ++count) {
                {
                    std::unique_lock lock(shared->mutex);
                    // With a predicate, wait_for returns true only when stopped is set. A timeout
                    // therefore falls through to the next request, and a stop made even before the
                    // wait began breaks out at once.
                    if (shared->wake.wait_for(
                            lock, std::chrono::duration<double>(interval), [&] { return shared->stopped; }))
                        break;
                }
                request["transaction"] = "k" + std::to_string(count);
                HttpRequest http { url, HttpMethod::Post, { { "Content-Type", "application/json" } },
                    compactJson(request), kKeepAliveTimeoutSeconds };
                HttpResponse response = connection.perform(http, cancelled);
                if (cancelled())
                    break;
                auto failure = JanusAnswer::sessionFailure(response);
                if (!failure)
                    continue;
                // The stop is checked again on the main queue, so an owner that stopped after this
                // was posted never hears of the loss.
                dispatchMain([shared, lost, failure = *failure] {
                    {
                        std::lock_guard lock(shared->mutex);
                        if (shared->stopped)
                            return;
                    }
                    if (lost)
                        lost(failure.reason, failure.endedByServer);
                });
                break;
            }
        }
        // Set only after the connection's scope has closed, so the connection is torn down before
        // the thread counts as ended.
        ended->store(true);
    });
}

JanusKeepAlive::~JanusKeepAlive() { stop(); }

void JanusKeepAlive::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopped = true;
    }
    m_shared->wake.notify_all();
    // A request in flight notices the stop at its next progress check.
    RetiredThreads::retire(std::move(m_thread), m_ended);
}

} // namespace platform
