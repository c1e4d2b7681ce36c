/*
 * Passes each admin call from the lesson service on to the media server's admin API through a
 * local HTTP server, so that a test can pause one named call or act once a room is made. The
 * constructor splits the admin URL into server and path and starts listening. relay() runs for
 * each request: a call armed by holdNext() waits on the condition variable until release(), and
 * waitUntilHolding() lets the test wait for that moment. When a videoroom "create" answer comes
 * back, the one-shot roomMade callback runs before the answer returns.
 */
#include "tests/net/MediaServerAdminRelay.h"

#include "platform/foundation/Json.h"
#include "platform/net/HttpTransfer.h"

namespace nettest {

MediaServerAdminRelay::MediaServerAdminRelay(std::string adminUrl)
{
    auto pathStart = adminUrl.find('/', adminUrl.find("://") + 3);
    m_server = adminUrl.substr(0, pathStart);
    m_adminPath = pathStart == std::string::npos ? "/" : adminUrl.substr(pathStart);
    m_http = std::make_unique<lessonservice::HttpServer>([this](const auto& request) { return relay(request); });
    // Port 0 lets the system pick a free one; a failed start leaves m_port at 0, so url() returns
    // empty.
    m_port = m_http->start("127.0.0.1", 0).value_or(0);
}

MediaServerAdminRelay::~MediaServerAdminRelay()
{
    // Wakes any call parked in relay() before the server stops.
    release();
    m_http->stop();
}

std::string MediaServerAdminRelay::url() const
{
    return m_port ? "http://127.0.0.1:" + std::to_string(m_port) + m_adminPath : std::string();
}

void MediaServerAdminRelay::onNextRoomMade(std::function<void()> roomMade)
{
    std::lock_guard lock(m_mutex);
    m_roomMade = std::move(roomMade);
}

void MediaServerAdminRelay::holdNext(std::string kind)
{
    std::lock_guard lock(m_mutex);
    m_kindToHold = std::move(kind);
}

bool MediaServerAdminRelay::waitUntilHolding()
{
    std::unique_lock lock(m_mutex);
    return m_holdChanged.wait_for(lock, std::chrono::seconds(60), [this] { return m_holding; });
}

void MediaServerAdminRelay::release()
{
    std::lock_guard lock(m_mutex);
    m_kindToHold.clear();
    m_released = true;
    m_holdChanged.notify_all();
}

lessonservice::HttpServer::Response MediaServerAdminRelay::relay(const lessonservice::HttpServer::Request& request)
{
    auto call = platform::parseJson(request.body);
    {
        std::unique_lock lock(m_mutex);
        // Clearing the kind makes the hold one-shot: only the first matching call waits, and
        // others pass straight on.
        if (!m_kindToHold.empty() && call && call->is_object() && call->value("janus", "") == m_kindToHold) {
            m_kindToHold.clear();
            m_holding = true;
            m_holdChanged.notify_all();
            // The bound only keeps a broken test from hanging.
            m_holdChanged.wait_for(lock, std::chrono::seconds(120), [this] { return m_released; });
        }
    }
    auto answer = platform::HttpTransfer::perform(
        { m_server + request.path, platform::HttpMethod::Post, { { "Content-Type", "application/json" } }, request.body, 30 });
    // No answer from the media server reaches the service as a 502.
    if (!answer.hasAnswer())
        return { 502, {}, {} };
    auto made = platform::parseJson(answer.body);
    bool roomMade = call && call->is_object() && call->value("janus", "") == "message_plugin"
        && call->value("request", platform::Json::object()).value("request", "") == "create" && made && made->is_object()
        && made->value("response", platform::Json::object()).value("videoroom", "") == "created";
    if (roomMade) {
        std::function<void()> then;
        {
            std::lock_guard lock(m_mutex);
            // Taken under the lock but called outside it, so it runs only once and may call back
            // into the relay without deadlocking.
            then = std::move(m_roomMade);
            m_roomMade = nullptr;
        }
        if (then)
            then();
    }
    return { static_cast<int>(answer.status), answer.body, "application/json" };
}

} // namespace nettest
