#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/rtc/janus/SfuAddress.h"

#include "platform/foundation/Json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class JanusKeepAlive;
class JanusLongPoll;

// One session on the media server's HTTP API: made with "create", kept
// alive with a "keepalive" every second of real time (JanusKeepAlive), its
// events read with a long
// poll, ended with "destroy". Plugin handles are attached to it and spoken
// to with "message" requests; a request's answer is matched to it by its
// transaction id, whether the server answers at once ("success") or later
// in an event carrying the same id. Events without a waiting request go to
// the handle's event handler.
//
// Main thread only: every completion and event arrives on the main queue.
// When the server goes away (a poll or a request gets no answer, or the
// server no longer knows the session) the lost handler is told once and
// every request still waiting fails; a session the server may still hold
// is then destroyed there, so that the user's place frees at once.
class JanusSession : public std::enable_shared_from_this<JanusSession> {
public:
    using Json = nlohmann::json;
    // The answer's "plugindata.data" and "jsep", or an error sentence.
    struct Reply {
        Json data;
        std::optional<Json> jsep;
        std::string error;
        // The plugin's own error number ("error_code"), 0 when it gave none.
        int errorCode { 0 };
        bool ok() const { return error.empty(); }
    };
    using ReplyHandler = std::function<void(Reply)>;
    using EventHandler = std::function<void(const Reply& event)>;

    static constexpr double kRequestTimeoutSeconds = 10;
    // Often enough for a server that ends a silent session within seconds,
    // so that a participant whose program died leaves the others' rooms soon.
    static constexpr double kKeepAliveSeconds = 1;

    explicit JanusSession(SfuAddress address);
    ~JanusSession();

    // Makes the session on the server and starts polling.
    void start(std::function<void(std::string error)> done);
    bool isStarted() const { return m_sessionId != 0; }
    void setLostHandler(std::function<void(std::string reason)> handler) { m_lostHandler = std::move(handler); }

    // The server's number for its latest refusal of a request of this
    // session ("error.code" of a "create" or "attach" it answered with an
    // error, such as 403 for a token it does not admit); 0 while none came.
    int refusalCode() const { return m_refusalCode; }

    // Attaches a handle of `plugin`; the id is 0 on failure.
    void attach(const std::string& plugin, std::function<void(std::uint64_t handle, std::string error)> done);
    void setEventHandler(std::uint64_t handle, EventHandler handler);
    void message(std::uint64_t handle, Json body, std::optional<Json> jsep, ReplyHandler done);
    void detach(std::uint64_t handle);
    // Ends the session on the server (without waiting) and here.
    void destroy();
    // Sends `token` from now on (a renewed credential): the session and its
    // handles go on; the keep-alive and the event poll move to it.
    void useToken(const std::string& token);

    // Sends `{"janus":"info"}` to the server and reports how long the answer
    // took in seconds, or nothing when none came.
    static void probe(const SfuAddress& address, std::function<void(std::optional<double> seconds)> done);

private:
    void post(const std::string& url, Json request, std::function<void(std::optional<Json>, std::string)> done);
    void handlePoll(const HttpResponse& response);
    void handleEvent(const Json& event);
    void failPending(const std::string& reason);
    // Takes the handler waiting for `transaction` out of the pending ones; empty when none waits.
    ReplyHandler takePending(const std::string& transaction);
    void reportLost(const std::string& reason);
    void sendDestroy();
    std::string nextTransaction();
    std::string sessionUrl() const;
    // Starts (or starts again, with the token now in use) the event poll and the keep-alive.
    void startPolling();

    // "&token=..." for the long poll's address, when there is a token.
    std::string tokenQuery() const;

    SfuAddress m_address;
    HttpSession m_http;
    std::uint64_t m_sessionId { 0 };
    std::uint64_t m_transactionCounter { 0 };
    bool m_lost { false };
    int m_refusalCode { 0 };
    // The server said it no longer knows the session.
    bool m_endedByServer { false };
    std::map<std::string, ReplyHandler> m_pending;
    std::map<std::uint64_t, EventHandler> m_eventHandlers;
    std::function<void(std::string)> m_lostHandler;
    std::unique_ptr<JanusLongPoll> m_poll;
    std::unique_ptr<JanusKeepAlive> m_keepAlive;
};

} // namespace platform
