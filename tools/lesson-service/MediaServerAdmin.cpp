#include "tools/lesson-service/MediaServerAdmin.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/AnswerFields.h"
#include "tools/lesson-service/RandomToken.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace lessonservice {

namespace {

std::vector<std::uint64_t> idsOf(const Json& answer, const char* key)
{
    std::vector<std::uint64_t> ids;
    if (const Json* list = fieldOf(answer, key, Json::value_t::array))
        for (const auto& id : *list)
            if (id.is_number_unsigned())
                ids.push_back(id.get<std::uint64_t>());
    return ids;
}

} // namespace

struct MediaServerAdmin::CallsUnderWay {
    std::mutex mutex;
    std::condition_variable ended;
    bool stopped { false };
    std::set<httplib::Client*> clients;
};

// A call's client, known to stopCalls() while it lives: taken in only
// before the stop, given up however the call ends (an exception too).
class MediaServerAdmin::CallUnderWay {
public:
    CallUnderWay(CallsUnderWay& calls, httplib::Client& client)
        : m_calls(calls)
        , m_client(client)
    {
        std::lock_guard lock(m_calls.mutex);
        m_admitted = !m_calls.stopped;
        if (m_admitted)
            m_calls.clients.insert(&m_client);
    }
    ~CallUnderWay()
    {
        if (!m_admitted)
            return;
        {
            std::lock_guard lock(m_calls.mutex);
            m_calls.clients.erase(&m_client);
        }
        m_calls.ended.notify_all();
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

    bool admitted() const { return m_admitted; }
    // Whether a stop came since the call was taken in (it may have ended the call).
    bool stopped() const
    {
        std::lock_guard lock(m_calls.mutex);
        return m_calls.stopped;
    }

private:
    CallsUnderWay& m_calls;
    httplib::Client& m_client;
    bool m_admitted { false };
};

MediaServerAdmin::MediaServerAdmin(std::string adminUrl, std::string adminSecret, int callSeconds)
    : m_url(std::move(adminUrl))
    , m_secret(std::move(adminSecret))
    , m_callSeconds(std::max(1, callSeconds))
    , m_calls(std::make_unique<CallsUnderWay>())
{
    // "http://host:port/path": the client takes the first part, requests the second.
    auto schemeEnd = m_url.find("://");
    auto pathStart = m_url.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    m_host = m_url.substr(0, pathStart);
    m_path = pathStart == std::string::npos ? "/" : m_url.substr(pathStart);
}

MediaServerAdmin::~MediaServerAdmin() = default;

void MediaServerAdmin::stopCalls()
{
    std::unique_lock lock(m_calls->mutex);
    m_calls->stopped = true;
    // A client stopped before its connection is open goes on to open it
    // (a stop ends only a request in flight): each is stopped again until
    // its call has returned. Stopping one in flight shuts its socket, which
    // ends the read waiting on it.
    while (!m_calls->clients.empty()) {
        for (auto* client : m_calls->clients)
            client->stop();
        m_calls->ended.wait_for(lock, std::chrono::milliseconds(20));
    }
}

std::optional<Json> MediaServerAdmin::call(const std::string& path, Json request, std::string& error) const
{
    request["transaction"] = randomToken().substr(0, 12);
    request["admin_secret"] = m_secret;
    httplib::Client client(m_host);
    client.set_connection_timeout(kConnectSeconds);
    client.set_read_timeout(kReadSeconds);
    // Each read has its deadline, and the whole call one more: a server
    // that answers a byte at a time cannot keep the caller past it. The
    // answer is bounded too.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_callSeconds);
    auto inTime = [deadline] { return std::chrono::steady_clock::now() < deadline; };
    std::string body;
    httplib::Request post;
    post.method = "POST";
    post.path = m_path + path;
    post.body = request.dump();
    post.set_header("Content-Type", "application/json");
    post.response_handler = [&](const httplib::Response&) { return inTime(); };
    post.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
        body.append(data, length);
        return body.size() <= kMaxAnswerBytes && inTime();
    };
    const std::string stopping = "the service is stopping: its calls of the media server's admin API end";
    CallUnderWay underWay(*m_calls, client);
    if (!underWay.admitted()) {
        error = stopping;
        return std::nullopt;
    }
    auto result = client.send(post);
    if (!result) {
        error = underWay.stopped() ? stopping : "the media server's admin API does not answer at " + m_url + " in time";
        return std::nullopt;
    }
    auto answer = platform::parseJson(body);
    if (!answer || textField(*answer, "janus") != "success") {
        error = "the media server refused " + request.value("janus", std::string()) + " (status "
            + std::to_string(result->status) + ")";
        if (answer && answer->is_object() && answer->contains("error"))
            error += ": " + platform::compactJson((*answer)["error"]);
        return std::nullopt;
    }
    return answer;
}

std::optional<Json> MediaServerAdmin::roomRequest(Json request, std::string& error) const
{
    std::string what = request.value("request", std::string());
    auto answer = call("", Json { { "janus", "message_plugin" }, { "plugin", kVideoRoomPlugin }, { "request", std::move(request) } },
        error);
    if (!answer)
        return std::nullopt;
    // Every answer of the plugin's is an object; anything else tells the
    // caller nothing it could go on.
    const Json* response = fieldOf(*answer, "response", Json::value_t::object);
    if (!response) {
        error = "the video room answered " + what + " with no usable response";
        return std::nullopt;
    }
    if (response->contains("error_code")) {
        error = "the video room refused " + what;
        if (auto reason = textField(*response, "error"); !reason.empty())
            error += ": " + reason;
        return std::nullopt;
    }
    return *response;
}

std::optional<std::vector<std::uint64_t>> MediaServerAdmin::sessions(std::string& error) const
{
    auto answer = call("", { { "janus", "list_sessions" } }, error);
    if (!answer)
        return std::nullopt;
    return idsOf(*answer, "sessions");
}

std::optional<std::vector<std::uint64_t>> MediaServerAdmin::handles(std::uint64_t session, std::string& error) const
{
    auto answer = call("/" + std::to_string(session), { { "janus", "list_handles" } }, error);
    if (!answer)
        return std::nullopt;
    return idsOf(*answer, "handles");
}

void MediaServerAdmin::destroySession(std::uint64_t session) const
{
    std::string ignored;
    call("/" + std::to_string(session), { { "janus", "destroy_session" } }, ignored);
}

} // namespace lessonservice
