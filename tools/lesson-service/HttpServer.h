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

struct sockaddr_storage;

namespace lessonservice {

// A small HTTP/1.1 server (plain or TLS) that stays answerable while its
// clients are slow: every connection is served on a thread of its own (with a
// small stack, `connectionStackBytes`), a request must arrive whole (TLS
// handshake, head and body) within `requestDeadline` however slowly its bytes
// trickle in, and an idle connection is closed. Each source (an address, an
// IPv6 /64: sourceGroupOf) may hold only `connectionsPerSource` connections at
// once, and a connection beyond that is closed at once. The server holds
// `connections` in all (fewer if the process's descriptor limit cannot be
// raised that far); when they are all taken, a new one takes the place of a
// connection that is only waiting for its request, of the source holding the
// most, waiting longest, so that many addresses together cannot keep a new
// caller out; only when every connection is being answered is the new one
// closed. A connection whose thread cannot be started (no thread or memory
// left) is closed, and the server goes on; a request for which memory or
// threads run short while it is read or answered is answered 503 and its
// connection closed, and the server goes on. Bodies need a Content-Length of
// at most `maxBodyBytes` (413 otherwise).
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

    // What serving a request needs (more in a build with the sanitizers).
    static const std::size_t kConnectionStackBytes;
    struct Limits {
        std::chrono::milliseconds requestDeadline { std::chrono::seconds(10) };
        std::chrono::milliseconds idleTimeout { std::chrono::seconds(5) };
        std::size_t connections { 1024 };
        std::size_t connectionsPerSource { 64 };
        std::size_t maxHeadBytes { 16 * 1024 };
        std::size_t maxBodyBytes { 64 * 1024 };
        int requestsPerConnection { 100 };
        // Each connection's thread: what serving a request needs, far below
        // the usual 8 MiB, so that a thousand connections do not reserve 8 GiB.
        std::size_t connectionStackBytes { kConnectionStackBytes };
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

    // The stack of the connections accepted from now on (tests make a thread
    // start fail with one the address space cannot hold).
    void setConnectionStackBytes(std::size_t bytes) { m_stackBytes = bytes; }

    // Connections open now; those closed at once for a bound or a thread
    // that could not start so far; those closed to make room for a new one;
    // and requests answered 503 because memory or threads ran short.
    std::size_t openConnections() const;
    std::size_t refusedConnections() const { return m_refused; }
    std::size_t shedConnections() const { return m_shed; }
    std::size_t unavailableAnswers() const { return m_unavailable; }

private:
    struct Connection;
    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    void reapFinished();
    // Takes `fd` from `peer` on a thread of its own, under m_mutex; false when
    // it may not be held, or memory or threads ran short for it.
    bool startServing(int fd, const sockaddr_storage& peer);
    // Counts a request answered 503 for want of memory or threads, and says
    // so on stderr now and then.
    void noteShortOfResources();
    // Admits `connection` under m_mutex: within its source's share, and in
    // place of a waiting one when all are taken. False when it may not.
    bool admit(const std::shared_ptr<Connection>& connection);
    // Closes the waiting connection of the source holding most, waiting
    // longest, under m_mutex; false when every connection is being answered.
    bool shedOne();
    void release(const std::shared_ptr<Connection>& connection);

    Handler m_handler;
    Limits m_limits;
    std::shared_ptr<void> m_tls; // the TLS context, when serving TLS
    int m_listener { -1 };
    int m_wake[2] { -1, -1 };
    std::thread m_acceptor;
    std::atomic<bool> m_stopping { false };
    std::atomic<std::size_t> m_refused { 0 };
    std::atomic<std::size_t> m_shed { 0 };
    std::atomic<std::size_t> m_unavailable { 0 };
    // When a shortage may next be told on stderr, in steady-clock ticks.
    std::atomic<std::chrono::steady_clock::rep> m_nextShortageNote { 0 };
    std::atomic<std::size_t> m_stackBytes { kConnectionStackBytes };
    // `connections`, or fewer when the process may not open that many descriptors.
    std::size_t m_connectionCap { 0 };

    mutable std::mutex m_mutex;
    std::map<std::string, std::size_t> m_perSource; // by sourceGroupOf
    std::vector<std::shared_ptr<Connection>> m_connections;
    // Connections counted against the total: neither finished nor shed.
    std::size_t m_holding { 0 };
};

} // namespace lessonservice
