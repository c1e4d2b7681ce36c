/*
 * Speaks a media server's JSON-over-HTTP session protocol. start posts "create", keeps the
 * returned session id, and then runs a long poll for events and a periodic keep-alive against the
 * session URL. Each "message" gets a fresh transaction id, and its reply handler waits in
 * m_pending until one of these takes it out: a direct answer, an event carrying that id, a
 * timeout, or the end of the session. Events with no waiting handler are routed by their "sender"
 * handle. Every sign that the server is gone goes through reportLost, which stops both loops,
 * fails every waiting request and calls the lost handler once.
 */
#include "platform/rtc/janus/JanusSession.h"

#include <cctype>

#include "platform/net/HttpTransfer.h"
#include "platform/rtc/janus/JanusAnswer.h"
#include "platform/rtc/janus/JanusKeepAlive.h"
#include "platform/rtc/janus/JanusLongPoll.h"

#include <chrono>

namespace platform {

namespace {

// The error code for a session the server no longer knows; seeing it sets m_endedByServer, so
// reportLost sends no "destroy" for that session.
constexpr int kNoSuchSession = JanusAnswer::kNoSuchSession;

// Builds a sentence from a top-level error answer. For example,
// {"error":{"reason":"bad","code":7}} gives "bad (7)"; a missing code reads as 0.
std::string errorText(const JanusSession::Json& answer)
{
    const auto* error = answer.contains("error") ? &answer["error"] : nullptr;
    if (!error || !error->is_object())
        return "the media server refused the request";
    std::string reason = error->value("reason", std::string("refused"));
    return reason + " (" + std::to_string(error->value("code", 0)) + ")";
}

// A plugin's own refusal sits in its data: {"error_code": 433, "error": "..."}.
std::string pluginErrorText(const JanusSession::Json& data)
{
    // An empty result means the data carries no refusal, which keeps Reply::ok() true in
    // replyFrom.
    if (!data.is_object() || !data.contains("error_code"))
        return {};
    return data.value("error", std::string("refused")) + " (" + std::to_string(data.value("error_code", 0)) + ")";
}

// Takes plugindata.data (an empty object when absent) and jsep from a success answer or an event.
// Both the error text and errorCode come from the data's "error_code"; errorCode stays 0 unless
// that field is an integer.
JanusSession::Reply replyFrom(const JanusSession::Json& answer)
{
    JanusSession::Reply reply;
    if (answer.contains("plugindata") && answer["plugindata"].is_object())
        reply.data = answer["plugindata"].value("data", JanusSession::Json::object());
    if (answer.contains("jsep") && answer["jsep"].is_object())
        reply.jsep = answer["jsep"];
    reply.error = pluginErrorText(reply.data);
    if (reply.data.is_object() && reply.data.contains("error_code") && reply.data["error_code"].is_number_integer())
        reply.errorCode = reply.data["error_code"].get<int>();
    return reply;
}

// Reads data.id of a "create" or "attach" answer. A missing, negative or non-integer id all yield
// 0, which callers treat as failure.
std::uint64_t idOf(const JanusSession::Json& answer)
{
    if (!answer.contains("data") || !answer["data"].is_object())
        return 0;
    const auto& id = answer["data"]["id"];
    return id.is_number_unsigned() ? id.get<std::uint64_t>() : 0;
}

} // namespace

JanusSession::JanusSession(SfuAddress address)
    : m_address(std::move(address))
    , m_http(BackgroundWork::MediaSignalling)
{
}

// Only the poll is stopped here; no "destroy" is sent from the destructor.
JanusSession::~JanusSession()
{
    if (m_poll)
        m_poll->stop();
}

// Ids run "t1", "t2", ... per session object; their uniqueness is what lets m_pending key on them.
std::string JanusSession::nextTransaction() { return "t" + std::to_string(++m_transactionCounter); }

// Appended after "?maxev=10" in startPolling, hence the leading '&'.
std::string JanusSession::tokenQuery() const
{
    if (m_address.token.empty())
        return {};
    // The token holds ',', ':', '+', '/' and '=', so each byte outside the unreserved set is escaped.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string query = "&token=";
    for (unsigned char c : m_address.token) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            query += static_cast<char>(c);
        } else {
            // For example, '+' is byte 0x2B: its high nibble 2 and low nibble B index hex, giving
            // "%2B".
            query += '%';
            query += hex[c >> 4];
            query += hex[c & 0xF];
        }
    }
    return query;
}

// Meaningful only after start succeeded; before that the URL ends in "/0".
std::string JanusSession::sessionUrl() const { return m_address.url + "/" + std::to_string(m_sessionId); }

// Calls done with a parsed object and an empty error, or with nullopt and a sentence. Only a
// transport failure or a no-such-session error marks the session lost; a bad HTTP status or an
// unparseable body fails just this request.
void JanusSession::post(
    const std::string& url, Json request, std::function<void(std::optional<Json>, std::string)> done)
{
    if (!m_address.token.empty())
        request["token"] = m_address.token;
    HttpRequest http { url, HttpMethod::Post, { { "Content-Type", "application/json" } }, compactJson(request),
        kRequestTimeoutSeconds };
    // Only a weak reference is held, so if the session is freed while the request is in flight,
    // done is never called.
    m_http.send(std::move(http), [weak = weak_from_this(), done = std::move(done)](HttpResponse response) {
        auto self = weak.lock();
        if (!self)
            return;
        // reportLost fails every pending handler first, including the one message's callback would
        // take, so that callback then finds nothing pending and returns.
        if (!response.hasAnswer()) {
            std::string reason = "the media server does not answer: " + response.error->detail;
            self->reportLost(reason);
            done(std::nullopt, reason);
            return;
        }
        auto answer = parseJson(response.body);
        if (!response.hasSuccessStatus() || !answer || !answer->is_object()) {
            done(std::nullopt, "the media server answered HTTP " + std::to_string(response.status));
            return;
        }
        // Any coded error answer updates m_refusalCode, whichever request it answered.
        if (answer->value("janus", std::string()) == "error") {
            const auto& error = (*answer)["error"];
            if (error.is_object() && error.contains("code") && error["code"].is_number_integer())
                self->m_refusalCode = error["code"].get<int>();
            if (error.is_object() && error.value("code", 0) == kNoSuchSession) {
                self->m_endedByServer = true;
                self->reportLost("the media server ended the session");
            }
            done(std::nullopt, errorText(*answer));
            return;
        }
        done(std::move(*answer), {});
    });
}

void JanusSession::start(std::function<void(std::string)> done)
{
    Json request { { "janus", "create" }, { "transaction", nextTransaction() } };
    post(m_address.url, std::move(request), [weak = weak_from_this(), done = std::move(done)](auto answer, auto error) {
        auto self = weak.lock();
        if (!self)
            return;
        // A failed post gives nullopt, and an answer without an id gives 0; both end in done with
        // a sentence.
        std::uint64_t id = answer ? idOf(*answer) : 0;
        if (id == 0) {
            done(error.empty() ? "the media server made no session" : error);
            return;
        }
        // The id is stored before startPolling, which builds its URLs from it.
        self->m_sessionId = id;
        self->startPolling();
        done({});
    });
}

void JanusSession::startPolling()
{
    std::weak_ptr<JanusSession> weak = weak_from_this();
    // The new poll is running before the old one stops, so that events keep coming.
    auto poll = std::make_unique<JanusLongPoll>(sessionUrl() + "?maxev=10" + tokenQuery(), [weak](HttpResponse response) {
        if (auto self = weak.lock())
            self->handlePoll(response);
    });
    if (m_poll)
        m_poll->stop();
    m_poll = std::move(poll);
    Json keepAlive { { "janus", "keepalive" } };
    if (!m_address.token.empty())
        keepAlive["token"] = m_address.token;
    if (m_keepAlive)
        m_keepAlive->stop();
    m_keepAlive = std::make_unique<JanusKeepAlive>(
        sessionUrl(), compactJson(keepAlive), kKeepAliveSeconds, [weak](std::string reason, bool endedByServer) {
            if (auto self = weak.lock()) {
                self->m_endedByServer = self->m_endedByServer || endedByServer;
                self->reportLost(reason);
            }
        });
}

// The poll URL and the keep-alive body embed the token, so only a live session restarts them. A
// lost or unstarted session just keeps the token for later requests.
void JanusSession::useToken(const std::string& token)
{
    if (token == m_address.token)
        return;
    m_address.token = token;
    if (isStarted() && !m_lost)
        startPolling();
}

void JanusSession::attach(const std::string& plugin, std::function<void(std::uint64_t, std::string)> done)
{
    // Failure is reported through dispatchMain even though it is known at once, so done never runs
    // inside attach itself.
    if (!isStarted() || m_lost) {
        dispatchMain([done = std::move(done)] { done(0, "no session on the media server"); });
        return;
    }
    Json request { { "janus", "attach" }, { "plugin", plugin }, { "transaction", nextTransaction() } };
    post(sessionUrl(), std::move(request), [done = std::move(done)](auto answer, auto error) {
        std::uint64_t id = answer ? idOf(*answer) : 0;
        done(id, id == 0 && error.empty() ? "the media server attached no handle" : error);
    });
}

void JanusSession::setEventHandler(std::uint64_t handle, EventHandler handler)
{
    m_eventHandlers[handle] = std::move(handler);
}

// The handler is stored before the request goes out, so an event on the poll that beats the HTTP
// answer still finds it.
void JanusSession::message(std::uint64_t handle, Json body, std::optional<Json> jsep, ReplyHandler done)
{
    if (!isStarted() || m_lost) {
        dispatchMain([done = std::move(done)] { done(Reply { {}, std::nullopt, "no session on the media server", 0 }); });
        return;
    }
    std::string transaction = nextTransaction();
    Json request { { "janus", "message" }, { "body", std::move(body) }, { "transaction", transaction } };
    if (jsep)
        request["jsep"] = std::move(*jsep);
    m_pending[transaction] = std::move(done);
    // An acknowledged request whose event never comes fails after a while.
    dispatchAfter(kRequestTimeoutSeconds * 2, [weak = weak_from_this(), transaction] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto handler = self->takePending(transaction))
            handler(Reply { {}, std::nullopt, "the media server did not answer in time", 0 });
    });
    std::string url = sessionUrl() + "/" + std::to_string(handle);
    post(url, std::move(request), [weak = weak_from_this(), transaction](auto answer, std::string error) {
        auto self = weak.lock();
        if (!self)
            return;
        // "ack": the answer comes later, as an event with this transaction.
        if (!self->m_pending.contains(transaction) || (answer && answer->value("janus", std::string()) == "ack"))
            return;
        auto handler = self->takePending(transaction);
        if (!answer) {
            handler(Reply { {}, std::nullopt, error, 0 });
            return;
        }
        handler(replyFrom(*answer));
    });
}

// Moving the handler out before erasing it means it runs at most once, whichever of answer, event,
// timeout or failPending reaches it first.
JanusSession::ReplyHandler JanusSession::takePending(const std::string& transaction)
{
    auto found = m_pending.find(transaction);
    if (found == m_pending.end())
        return nullptr;
    auto handler = std::move(found->second);
    m_pending.erase(found);
    return handler;
}

void JanusSession::detach(std::uint64_t handle)
{
    // The local handler is removed even when no request can be sent; the server's answer is
    // ignored.
    m_eventHandlers.erase(handle);
    if (!isStarted() || m_lost)
        return;
    Json request { { "janus", "detach" }, { "transaction", nextTransaction() } };
    post(sessionUrl() + "/" + std::to_string(handle), std::move(request), [](auto, auto) { });
}

void JanusSession::destroy()
{
    if (m_keepAlive)
        m_keepAlive->stop();
    if (m_poll)
        m_poll->stop();
    m_eventHandlers.clear();
    // Setting m_lost afterwards makes any later reportLost a no-op. Clearing m_lostHandler means
    // an explicit destroy never reaches the lost handler, while waiting requests still fail with
    // "the session has ended".
    if (isStarted() && !m_lost)
        sendDestroy();
    m_lost = true;
    m_lostHandler = nullptr;
    failPending("the session has ended");
}

void JanusSession::sendDestroy()
{
    // Sent on its own: the answer is of no interest, and this session may be gone by then.
    Json request { { "janus", "destroy" }, { "transaction", nextTransaction() } };
    if (!m_address.token.empty())
        request["token"] = m_address.token;
    HttpRequest http { sessionUrl(), HttpMethod::Post, { { "Content-Type", "application/json" } },
        compactJson(request), kRequestTimeoutSeconds };
    // Runs the transfer on a background queue with no callback and captures only the request, so
    // it completes even if the session object is freed.
    dispatchBackground([http = std::move(http)] { HttpTransfer::perform(http); }, BackgroundWork::MediaSignalling);
}

void JanusSession::handlePoll(const HttpResponse& response)
{
    if (auto failure = JanusAnswer::sessionFailure(response)) {
        m_endedByServer = m_endedByServer || failure->endedByServer;
        reportLost(failure->reason);
        return;
    }
    auto answer = parseJson(response.body);
    // A body that does not parse is ignored and does not end the session.
    if (!answer)
        return;
    // An array answer is handled event by event, in order.
    if (answer->is_array()) {
        for (const auto& event : *answer)
            handleEvent(event);
    } else {
        handleEvent(*answer);
    }
}

void JanusSession::handleEvent(const Json& event)
{
    if (!event.is_object() || m_lost)
        return;
    std::string kind = event.value("janus", std::string());
    if (kind == "keepalive" || kind == "ack")
        return;
    // A "timeout" event, or an error with the no-such-session code, both mean the server has
    // dropped the session.
    if (kind == "timeout" || (kind == "error" && event.contains("error") && event["error"].is_object()
                                  && event["error"].value("code", 0) == kNoSuchSession)) {
        m_endedByServer = true;
        reportLost("the media server ended the session");
        return;
    }
    std::string transaction = event.value("transaction", std::string());
    // A transaction id only settles a request while its handler still waits. Otherwise the event
    // falls through to routing by sender.
    if (kind == "event" && !transaction.empty()) {
        if (auto handler = takePending(transaction)) {
            handler(replyFrom(event));
            return;
        }
    }
    // A missing sender becomes 0 and reaches a handler only if one was set for 0.
    std::uint64_t sender = event.contains("sender") && event["sender"].is_number_unsigned()
        ? event["sender"].get<std::uint64_t>()
        : 0;
    auto handler = m_eventHandlers.find(sender);
    if (handler == m_eventHandlers.end())
        return;
    Reply reply = replyFrom(event);
    // Events of the handle's peer connection ("webrtcup", "hangup", ...) have no plugin data.
    if (!event.contains("plugindata"))
        reply.data = Json { { "janus", kind } };
    // The handler is copied before it runs, so it stays valid if it calls detach or
    // setEventHandler and erases or replaces its own map entry.
    auto copy = handler->second;
    copy(reply);
}

void JanusSession::failPending(const std::string& reason)
{
    // Moving the map out first keeps handlers that touch m_pending while running from disturbing
    // this loop.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [transaction, handler] : pending)
        handler(Reply { {}, std::nullopt, reason, 0 });
}

void JanusSession::reportLost(const std::string& reason)
{
    // Only the first call acts; a session already lost or destroyed ignores later reports.
    if (m_lost)
        return;
    m_lost = true;
    if (m_keepAlive)
        m_keepAlive->stop();
    if (m_poll)
        m_poll->stop();
    // A server that only stalled still holds the session, and with it the
    // user's place in its rooms until its own timeout: it is told to end it,
    // which it does as soon as it reads requests again.
    if (isStarted() && !m_endedByServer)
        sendDestroy();
    // A failed handler may release the last owner of this session. The weak reference detects
    // that, so no member is touched afterwards.
    auto weak = weak_from_this();
    failPending(reason);
    if (weak.expired())
        return;
    // Moving the handler out makes it fire at most once.
    if (auto handler = std::move(m_lostHandler))
        handler(reason);
}

// Static and needs no session; no token is sent. The blocking transfer runs on a background queue.
// The steady_clock time it took reaches done on the main queue only when a success status came
// back.
void JanusSession::probe(const SfuAddress& address, std::function<void(std::optional<double>)> done)
{
    dispatchBackground(
        [url = address.url, done = std::move(done)] {
            Json request { { "janus", "info" }, { "transaction", "probe" } };
            HttpRequest http { url, HttpMethod::Post, { { "Content-Type", "application/json" } },
                compactJson(request), kRequestTimeoutSeconds };
            auto started = std::chrono::steady_clock::now();
            HttpResponse response = HttpTransfer::perform(http);
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            std::optional<double> seconds;
            if (response.hasAnswer() && response.hasSuccessStatus())
                seconds = took.count();
            dispatchMain([done, seconds] { done(seconds); });
        },
        BackgroundWork::MediaSignalling);
}

} // namespace platform
