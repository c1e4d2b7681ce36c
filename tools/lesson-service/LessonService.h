#pragma once

#include "tools/lesson-service/HttpServer.h"
#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/LineLog.h"
#include "tools/lesson-service/LogBudget.h"
#include "tools/lesson-service/LoginAttempts.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lessonservice {

// The local lesson service: answers the lesson API from a lesson file over
// HTTP on the loopback address, under "/api/", and records the latest
// requests (at most kRecordedRequests, each body cut at kRecordedBodyBytes).
// Bodies above kMaxBodyBytes are refused. A source that sent too many
// wrong lesson codes waits before its next try (LoginAttempts). Slow or idle
// connections cannot hold it up (HttpServer's deadlines and bounds per
// source), and no lock is held while a lesson access waits on the media
// server. Tests run it in their own process on an ephemeral port.
class LessonService {
public:
    struct RecordedRequest {
        std::string path; // below "/api/", e.g. "User/loginCode"
        std::string body;
        std::string contentType;
        std::string source; // the caller's address
    };
    static constexpr std::size_t kMaxBodyBytes { 64 * 1024 };
    static constexpr std::size_t kRecordedRequests { 256 };
    static constexpr std::size_t kRecordedBodyBytes { 4096 };
    // A fixed answer for one path, in place of the lesson's (tests use it for
    // answers a well-behaved service never gives).
    struct CannedAnswer {
        int status { 200 };
        std::string body;
    };

    explicit LessonService(LessonFile lesson);
    ~LessonService();
    LessonService(const LessonService&) = delete;
    LessonService& operator=(const LessonService&) = delete;

    // Listens on another address than 127.0.0.1 (set before start()), for
    // clients on other machines.
    void setListenAddress(std::string address) { m_host = std::move(address); }
    // Serves over TLS with this certificate (chain) and key, PEM files (set
    // before start()); for listening beyond loopback.
    void setTls(std::string certificateFile, std::string keyFile)
    {
        m_certificateFile = std::move(certificateFile);
        m_keyFile = std::move(keyFile);
    }
    // Bounds on connections and how long a request may take to arrive (set
    // before start()); the body bound is always kMaxBodyBytes.
    void setConnectionLimits(HttpServer::Limits limits) { m_limits = limits; }
    // Connections open now.
    std::size_t openConnections() const { return m_server ? m_server->openConnections() : 0; }
    // Binds the listen address and `port` (0: any free port) and serves on a thread of its
    // own. Returns the port taken, or nothing when the port cannot be bound.
    std::optional<int> start(int port = 0);
    void stop();

    int port() const { return m_port; }
    // "http(s)://<listen address>:<port>/api/": what the client's paths are appended to.
    std::string baseUrl() const;
    std::int64_t startedAt() const { return m_startedAt; }
    // Every user's messaging token (for the broker's password file and for tests).
    const MessagingTokens& messagingTokens() const { return m_answers.messagingTokens(); }
    // Keeps the messaging tokens in this private file, taking those it holds
    // (set before start(); see LessonAnswers).
    bool keepMessagingTokensIn(const std::filesystem::path& file, std::string& error)
    {
        return m_answers.keepMessagingTokensIn(file, error);
    }

    std::vector<RecordedRequest> requests() const;
    // The recorded bodies of `path`, parsed; bodies that are not JSON read as null.
    std::vector<Json> bodiesFor(const std::string& path) const;
    void clearRequests();

    void setCannedAnswer(const std::string& path, CannedAnswer answer);
    // Called on the server's threads for every request, after recording it.
    void setRequestObserver(std::function<void(const RecordedRequest&)> observer);
    // The service's log: one line per request (secrets redacted, long bodies
    // cut). The other lines a request causes (its refusal, a failure met on
    // its behalf) go to stderr. Both are logged as much as the LogBudget of
    // the request's source allows; a note tells how many of a source's lines
    // were left out before the next one logged.
    void setRequestLog(std::function<void(const std::string& line)> log);
    // Lines of requests left out of the log so far.
    std::int64_t droppedLogLines() const;
    // Where the envelope's "time" comes from (Unix seconds); the system clock by default.
    void setClock(std::function<std::int64_t()> now);
    // The broker and media server that lesson accesses name from now on.
    void setServerAddresses(std::string brokerUrl, std::string sfuUrl);
    void setMediaRooms(std::shared_ptr<MediaRooms> rooms);
    // How long a login token stays good, in seconds.
    void setLoginTokenLifetime(std::int64_t seconds) { m_answers.setLoginTokenLifetime(seconds); }
    // Keeps the login tokens in this private file, read back now (see LessonAnswers).
    bool keepLoginTokensIn(std::filesystem::path file, std::string& error)
    {
        return m_answers.keepLoginTokensIn(std::move(file), currentTime(), error);
    }
    // A login token for `userId` as a code login hands out, for tests that
    // start past the log-in; and the user's tokens still good now.
    std::string issueLoginToken(const std::string& userId);
    std::vector<std::string> loginTokensOf(const std::string& userId) const;
    // Lesson accesses now waiting for an earlier one of the same user and
    // meeting (for tests).
    std::size_t accessesWaitingForTheirTurn() const { return m_answers.accessesWaitingForTheirTurn(); }

private:
    std::pair<int, std::string> handle(RecordedRequest record);
    std::int64_t currentTime() const;
    // Writes `line`, caused by a request from `source`, with `sink` if the
    // source's log budget allows it, after a note of the lines it left out.
    void logWithinBudget(const std::string& source, const std::string& line, std::int64_t now, const LineLog& sink);

    std::int64_t m_startedAt { 0 };
    LessonAnswers m_answers;
    HttpServer::Limits m_limits;
    std::unique_ptr<HttpServer> m_server;
    int m_port { 0 };
    std::string m_host { "127.0.0.1" };
    std::string m_certificateFile;
    std::string m_keyFile;

    mutable std::mutex m_mutex;
    std::deque<RecordedRequest> m_requests;
    LoginAttempts m_loginAttempts;
    LogBudget m_logBudget;
    std::function<void(const std::string&)> m_log;
    std::map<std::string, CannedAnswer> m_canned;
    std::function<void(const RecordedRequest&)> m_observer;
    std::function<std::int64_t()> m_now;
};

} // namespace lessonservice
