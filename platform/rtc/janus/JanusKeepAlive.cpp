#include "platform/rtc/janus/JanusKeepAlive.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpTransfer.h"

#include <chrono>

namespace platform {

namespace {

// The server's error for a session it no longer knows.
constexpr int kSessionUnknown = 458;
constexpr double kKeepAliveTimeoutSeconds = 10;

} // namespace

JanusKeepAlive::JanusKeepAlive(std::string url, std::string body, double interval, Lost lost)
{
    m_thread = std::thread([shared = m_shared, url = std::move(url), body = std::move(body), interval,
                               lost = std::move(lost)] {
        auto request = parseJson(body).value_or(nlohmann::json::object());
        auto cancelled = [shared] {
            std::lock_guard lock(shared->mutex);
            return shared->stopped;
        };
        for (std::uint64_t count = 1;; ++count) {
            {
                std::unique_lock lock(shared->mutex);
                if (shared->wake.wait_for(lock, std::chrono::duration<double>(interval), [&] { return shared->stopped; }))
                    return;
            }
            request["transaction"] = "k" + std::to_string(count);
            HttpRequest http { url, HttpMethod::Post, { { "Content-Type", "application/json" } }, compactJson(request),
                kKeepAliveTimeoutSeconds };
            HttpResponse response = HttpTransfer::perform(http, cancelled);
            if (cancelled())
                return;
            std::string reason;
            bool ended = false;
            if (!response.hasAnswer()) {
                reason = "the media server does not answer: " + response.error->detail;
            } else if (auto answer = parseJson(response.body); answer && answer->is_object()
                       && answer->value("janus", std::string()) == "error" && (*answer)["error"].is_object()
                       && (*answer)["error"].value("code", 0) == kSessionUnknown) {
                reason = "the media server ended the session";
                ended = true;
            }
            if (reason.empty())
                continue;
            dispatchMain([shared, lost, reason, ended] {
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->stopped)
                        return;
                }
                if (lost)
                    lost(reason, ended);
            });
            return;
        }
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
    if (!m_thread.joinable())
        return;
    // A request in flight notices the stop at its next progress check.
    dispatchBackground([thread = std::make_shared<std::thread>(std::move(m_thread))] { thread->join(); });
}

} // namespace platform
