#include "tools/lesson-service/LessonService.h"

#include "platform/foundation/Json.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>

namespace lessonservice {

namespace {

std::int64_t systemNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

LessonService::LessonService(LessonFile lesson)
    : m_startedAt(systemNow())
    , m_answers(std::move(lesson), m_startedAt)
    , m_now(systemNow)
{
}

LessonService::~LessonService() { stop(); }

std::optional<int> LessonService::start(int port)
{
    if (m_server)
        return m_port;
    std::unique_ptr<httplib::Server> server;
    if (m_certificateFile.empty()) {
        server = std::make_unique<httplib::Server>();
    } else {
        auto secure = std::make_unique<httplib::SSLServer>(m_certificateFile.c_str(), m_keyFile.c_str());
        if (!secure->is_valid())
            return std::nullopt;
        server = std::move(secure);
    }
    // Lesson API bodies are small; a runaway request is refused, not buffered.
    server->set_payload_max_length(kMaxBodyBytes);
    // Only address reuse: a second service on a port in use must fail rather
    // than share the port and answer half of the requests.
    server->set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server->Post(R"(/api/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        auto [status, body] = handle(
            { request.matches[1].str(), request.body, request.get_header_value("Content-Type"), request.remote_addr });
        response.status = status;
        response.set_content(body, "application/json");
    });
    int bound = port == 0 ? server->bind_to_any_port(m_host) : (server->bind_to_port(m_host, port) ? port : -1);
    if (bound <= 0)
        return std::nullopt;
    m_port = bound;
    m_server = std::move(server);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([server = m_server.get(), finished] {
        server->listen_after_bind();
        *finished = true;
    });
    // stop() only reaches a server that has begun listening; wait for that
    // (or for a listen that ended at once).
    while (!m_server->is_running() && !*finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*finished) {
        stop();
        return std::nullopt;
    }
    return m_port;
}

void LessonService::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

std::string LessonService::baseUrl() const
{
    return (m_certificateFile.empty() ? "http://" : "https://") + m_host + ":" + std::to_string(m_port) + "/api/";
}

std::pair<int, std::string> LessonService::handle(RecordedRequest record)
{
    std::function<void(const RecordedRequest&)> observer;
    std::optional<CannedAnswer> canned;
    std::function<std::int64_t()> now;
    {
        std::lock_guard lock(m_mutex);
        RecordedRequest kept = record;
        if (kept.body.size() > kRecordedBodyBytes)
            kept.body.resize(kRecordedBodyBytes);
        if (m_requests.size() >= kRecordedRequests)
            m_requests.pop_front();
        m_requests.push_back(std::move(kept));
        observer = m_observer;
        now = m_now;
        if (auto it = m_canned.find(record.path); it != m_canned.end())
            canned = it->second;
    }
    if (observer)
        observer(record);
    if (canned)
        return { canned->status, canned->body };
    std::optional<Json> answer;
    {
        // The server addresses can change while requests are served.
        std::lock_guard lock(m_mutex);
        auto time = now();
        bool isCodeLogin = record.path == "User/loginCode";
        if (isCodeLogin) {
            if (auto wait = m_loginAttempts.waitBeforeTry(record.source, time); wait > 0)
                return { 200,
                    Json { { "code", LessonAnswers::unknownCode },
                        { "msg", "Too many wrong lesson codes; try again in " + std::to_string(wait) + " seconds." },
                        { "time", std::to_string(time) } }
                        .dump() };
        }
        answer = m_answers.answer(record.path, record.body, time);
        if (isCodeLogin && answer && answer->value("code", 0) != 0)
            m_loginAttempts.failed(record.source, time);
    }
    if (!answer)
        return { 404, Json { { "code", 404 }, { "msg", "No such API path." } }.dump() };
    return { 200, answer->dump() };
}

std::vector<LessonService::RecordedRequest> LessonService::requests() const
{
    std::lock_guard lock(m_mutex);
    return { m_requests.begin(), m_requests.end() };
}

std::vector<Json> LessonService::bodiesFor(const std::string& path) const
{
    std::vector<Json> bodies;
    for (const auto& request : requests()) {
        if (request.path != path)
            continue;
        auto body = platform::parseJson(request.body);
        bodies.push_back(body.value_or(Json()));
    }
    return bodies;
}

void LessonService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void LessonService::setCannedAnswer(const std::string& path, CannedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_canned[path] = std::move(answer);
}

void LessonService::setRequestObserver(std::function<void(const RecordedRequest&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void LessonService::setClock(std::function<std::int64_t()> now)
{
    std::lock_guard lock(m_mutex);
    m_now = now ? std::move(now) : std::function<std::int64_t()>(systemNow);
}

void LessonService::setMediaRooms(std::shared_ptr<MediaRooms> rooms)
{
    std::lock_guard lock(m_mutex);
    m_answers.setMediaRooms(std::move(rooms));
}

void LessonService::setServerAddresses(std::string brokerUrl, std::string sfuUrl)
{
    std::lock_guard lock(m_mutex);
    m_answers.setServerAddresses(std::move(brokerUrl), std::move(sfuUrl));
}

} // namespace lessonservice
