/*
 * Serves the lesson API over an HttpServer: the handler passes each POST below "/api/" to
 * handle(), which records the request and hands it to the observer and the request log. It then
 * answers from a canned answer or from LessonAnswers. Recorded requests, canned answers,
 * callbacks, the clock, login attempts and the log budget are shared between the server's threads
 * under m_mutex. Callbacks and the clock are copied out under the lock and called after it is
 * released. Code log-ins are judged and counted under that lock; other paths are answered without
 * it.
 */
#include "tools/lesson-service/LessonService.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/RequestLog.h"
#include "tools/lesson-service/SourceGroup.h"

#include <chrono>
#include <string_view>

namespace lessonservice {

namespace {

// Unix seconds from the system clock: the default clock, and the one setClock() falls back to when
// given none.
std::int64_t systemNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// m_startedAt is declared before m_answers, so it is already set when m_answers is built with it.
LessonService::LessonService(LessonFile lesson)
    : m_startedAt(systemNow())
    , m_answers(std::move(lesson), m_startedAt)
    , m_now(systemNow)
{
}

LessonService::~LessonService() { stop(); }

std::optional<int> LessonService::start(int port)
{
    // Starting again while running changes nothing and returns the port already bound.
    if (m_server)
        return m_port;
    HttpServer::Limits limits = m_limits;
    // Lesson API bodies are small; a runaway request is refused, not buffered.
    limits.maxBodyBytes = kMaxBodyBytes;
    auto server = std::make_unique<HttpServer>(
        [this](const HttpServer::Request& request) {
            constexpr std::string_view prefix { "/api/" };
            // Anything but a POST with a path below "/api/" gets an empty 404.
            // "/api/User/loginCode" is handled as "User/loginCode", and "/api/" alone is refused.
            if (request.method != "POST" || !request.path.starts_with(prefix) || request.path.size() == prefix.size())
                return HttpServer::Response { 404, {}, {} };
            auto [status, body] = handle({ request.path.substr(prefix.size()), request.body, request.contentType, request.source });
            return HttpServer::Response { status, std::move(body), "application/json" };
        },
        limits);
    // A TLS or bind failure leaves m_server empty, so the service stays stopped and start() may be
    // tried again.
    if (!m_certificateFile.empty() && !server->setTls(m_certificateFile, m_keyFile))
        return std::nullopt;
    auto bound = server->start(m_host, port);
    if (!bound)
        return std::nullopt;
    m_port = *bound;
    m_server = std::move(server);
    return m_port;
}

void LessonService::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
}

std::string LessonService::baseUrl() const
{
    return (m_certificateFile.empty() ? "http://" : "https://") + m_host + ":" + std::to_string(m_port) + "/api/";
}

std::pair<int, std::string> LessonService::handle(RecordedRequest record)
{
    // The callbacks and the clock are copied under the lock and called after it, so they may call
    // back into the service without blocking on m_mutex.
    std::function<void(const RecordedRequest&)> observer;
    std::function<void(const std::string&)> log;
    std::optional<CannedAnswer> canned;
    std::function<std::int64_t()> now;
    {
        std::lock_guard lock(m_mutex);
        log = m_log;
        now = m_now;
        // Only the recorded copy is cut to kRecordedBodyBytes; the answer uses the whole body.
        RecordedRequest kept = record;
        if (kept.body.size() > kRecordedBodyBytes)
            kept.body.resize(kRecordedBodyBytes);
        if (m_requests.size() >= kRecordedRequests)
            m_requests.pop_front();
        m_requests.push_back(std::move(kept));
        observer = m_observer;
        if (auto it = m_canned.find(record.path); it != m_canned.end())
            canned = it->second;
    }
    auto time = now();
    if (observer)
        observer(record);
    if (log)
        logWithinBudget(record.source, requestLineForLog(record.path, record.body), time, log);
    // What the request makes the lesson logic say counts against the same budget.
    LineLog lines = [this, &record, time](const std::string& line) {
        logWithinBudget(record.source, line, time, logToStderr);
    };
    // A canned answer is still recorded, observed and logged, but it skips the lesson logic and
    // the wrong-code count.
    if (canned)
        return { canned->status, canned->body };
    std::optional<Json> answer;
    if (record.path == "User/loginCode") {
        // Judging a code and counting it as a failure are one step, so that
        // tries sent at once cannot pass the check together.
        auto source = sourceGroupOf(record.source);
        // Its lines wait for the lock to go: the budget is under it too.
        std::vector<std::string> said;
        // logWithinBudget() takes m_mutex too, so lines said under this lock are only collected
        // and are written after unlock(); calling it here would deadlock.
        std::unique_lock lock(m_mutex);
        // A waiting source gets a refusal shaped like a lesson answer, and the refusal is not
        // counted as another failure.
        if (auto wait = m_loginAttempts.waitBeforeTry(source, time); wait > 0)
            return { 200,
                Json { { "code", LessonAnswers::unknownCode },
                    { "msg", "Too many wrong lesson codes; try again in " + std::to_string(wait) + " seconds." },
                    { "time", std::to_string(time) } }
                    .dump() };
        answer = m_answers.answer(record.path, record.body, time, [&said](const std::string& line) { said.push_back(line); });
        // An answer with a nonzero "code" counts as a wrong code; one with no "code" reads as 0
        // and does not.
        if (answer && answer->value("code", 0) != 0)
            m_loginAttempts.failed(source, time);
        lock.unlock();
        for (const auto& line : said)
            lines(line);
        // Answered once its token is on disk, waiting on no lock of ours.
        if (answer)
            answer = m_answers.keepLogin(std::move(*answer), time, lines);
    } else {
        // Not under the service's lock: a lesson access waits on the media
        // server, and no other caller may wait for that.
        answer = m_answers.answer(record.path, record.body, time, lines);
    }
    if (!answer)
        return { 404, Json { { "code", 404 }, { "msg", "No such API path." } }.dump() };
    return { 200, answer->dump() };
}

void LessonService::logWithinBudget(const std::string& source, const std::string& line, std::int64_t now, const LineLog& sink)
{
    LogBudget::Decision decision;
    {
        // Only the budget decision is taken under the lock; the sink is called after it.
        std::lock_guard lock(m_mutex);
        decision = m_logBudget.take(sourceGroupOf(source), line.size(), now);
    }
    logAsDecided(decision, "", "from " + source, line, sink);
}

std::int64_t LessonService::droppedLogLines() const
{
    std::lock_guard lock(m_mutex);
    return m_logBudget.droppedLines();
}

void LessonService::setRequestLog(std::function<void(const std::string&)> log)
{
    std::lock_guard lock(m_mutex);
    m_log = std::move(log);
}

std::vector<LessonService::RecordedRequest> LessonService::requests() const
{
    std::lock_guard lock(m_mutex);
    return { m_requests.begin(), m_requests.end() };
}

std::vector<Json> LessonService::bodiesFor(const std::string& path) const
{
    std::vector<Json> bodies;
    // Bodies were cut to kRecordedBodyBytes when recorded, so a longer JSON body fails to parse
    // and reads as null too.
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
    // An empty function restores the system clock, so m_now is never empty.
    m_now = now ? std::move(now) : std::function<std::int64_t()>(systemNow);
}

void LessonService::setMediaRooms(std::shared_ptr<MediaRooms> rooms)
{
    m_answers.setMediaRooms(std::move(rooms));
}

std::string LessonService::issueLoginToken(const std::string& userId)
{
    return m_answers.issueLoginToken(userId, currentTime());
}

std::vector<std::string> LessonService::loginTokensOf(const std::string& userId) const
{
    return m_answers.loginTokensOf(userId, currentTime());
}

std::int64_t LessonService::currentTime() const
{
    std::function<std::int64_t()> now;
    {
        std::lock_guard lock(m_mutex);
        now = m_now;
    }
    return now();
}

void LessonService::setServerAddresses(std::string brokerUrl, std::string sfuUrl)
{
    m_answers.setServerAddresses(std::move(brokerUrl), std::move(sfuUrl));
}

} // namespace lessonservice
