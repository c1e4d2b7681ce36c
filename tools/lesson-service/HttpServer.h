#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lessonservice {

// A small HTTP/1.1 server (plain or TLS) that stays answerable while its
// clients are slow: every connection is served on a thread of its own, a
// request must arrive whole (TLS handshake, head and body) within
// `requestDeadline` however slowly its bytes trickle in, an idle connection
// is closed, and each source address may hold only `connectionsPerSource`
// connections at once (of `connections` in all, fewer if the process's
// descriptor limit cannot be raised that far); a connection beyond either
// bound is closed at once. Bodies need a Content-Length of at most
// `maxBodyBytes` (413 otherwise).
class HttpServer {
public:
    struct Request {
        std::string method;
        std::string path; // without the query
        std::string contentType;
        std::string body;
        std::string source; // the caller's address
    };
    struct Response {
        int status { 200 };
        std::string body;
        std::string contentType { "application/json" };
    };
    using Handler = std::function<Response(const Request&)>;

    struct Limits {
        std::chrono::milliseconds requestDeadline { std::chrono::seconds(10) };
        std::chrono::milliseconds idleTimeout { std::chrono::seconds(5) };
        std::size_t connections { 1024 };
        std::size_t connectionsPerSource { 64 };
        std::size_t maxHeadBytes { 16 * 1024 };
        std::size_t maxBodyBytes { 64 * 1024 };
        int requestsPerConnection { 100 };
    };

    explicit HttpServer(Handler handler);
    HttpServer(Handler handler, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves over TLS with this certificate (chain) and key, PEM files; false
    // when they cannot be used. Before start().
    bool setTls(const std::string& certificateFile, const std::string& keyFile);
    // Binds `host`:`port` (0: any free port) and accepts on a thread of its
    // own; the port taken, or nothing.
    std::optional<int> start(const std::string& host, int port);
    // Closes the listener and every connection, and waits for their threads.
    void stop();

    // Connections open now, and those closed at once for a bound so far.
    std::size_t openConnections() const;
    std::size_t refusedConnections() const { return m_refused; }

private:
    struct Connection;
    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    void reapFinished();

    Handler m_handler;
    Limits m_limits;
    std::shared_ptr<void> m_tls; // the TLS context, when serving TLS
    int m_listener { -1 };
    int m_wake[2] { -1, -1 };
    std::thread m_acceptor;
    std::atomic<bool> m_stopping { false };
    std::atomic<std::size_t> m_refused { 0 };
    // `connections`, or fewer when the process may not open that many descriptors.
    std::size_t m_connectionCap { 0 };

    mutable std::mutex m_mutex;
    std::map<std::string, std::size_t> m_perSource;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

} // namespace lessonservice
