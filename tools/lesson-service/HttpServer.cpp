/*
 * Implements HttpServer's connection handling. acceptLoop polls the listener and the wake pipe and
 * accepts sockets; under m_mutex, startServing builds a Connection, admit checks the per-source
 * and total bounds (shedding a waiting connection when full), and a pthread with a small stack
 * runs serve. serve reads, parses and answers requests through Channel within deadlines, then
 * under the same mutex closes the socket, releases its counts and marks it done, after which
 * acceptLoop reaps it and joins its thread. stop wakes the acceptor through the pipe, shuts every
 * socket down and joins every thread, and calls wrapped in ranShortOfResources turn a shortage
 * into a refusal or a 503.
 */
#include "tools/lesson-service/HttpServer.h"

#include "tools/lesson-service/ResourceShortage.h"
#include "tools/lesson-service/SourceGroup.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace lessonservice {

namespace {

using Clock = std::chrono::steady_clock;

// Works on a copy; taking the byte as unsigned char keeps std::tolower defined for bytes above
// 0x7F.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

// Also drops a trailing '\r', so a request line ending in CRLF loses its carriage return.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Any other status a handler returns still goes out, with "Unknown" as its reason phrase.
const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // The time left is recomputed on every pass, so EINTR wake-ups cannot stretch the
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry { fd, events, 0 };
        // Each poll waits at most one second: with 2500 ms left it waits 1000, 1000, then about
        // 500.
        int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0)
            return true;
        // A timeout (0) or EINTR loops back to the deadline check; any other poll error fails.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// One connection's bytes, plain or through TLS, each call bounded by a deadline.
class Channel {
public:
    Channel(int fd, SSL* ssl)
        : m_fd(fd)
        , m_ssl(ssl)
    {
    }

    // Plain connections have no handshake; with TLS, SSL_accept is retried on the non-blocking
    // socket, each wait going in the direction OpenSSL asks for, up to the same deadline.
    bool handshake(Clock::time_point deadline)
    {
        if (!m_ssl)
            return true;
        for (;;) {
            int result = SSL_accept(m_ssl);
            if (result == 1)
                return true;
            if (!waitForTls(result, deadline))
                return false;
        }
    }

    // Some bytes (0: closed, failed or past the deadline).
    long readSome(char* buffer, std::size_t size, Clock::time_point deadline)
    {
        for (;;) {
            if (m_ssl) {
                // A non-positive result goes to waitForTls, which waits for readability or
                // writability as OpenSSL asks and gives up on any other error.
                int result = SSL_read(m_ssl, buffer, static_cast<int>(size));
                if (result > 0)
                    return result;
                if (!waitForTls(result, deadline))
                    return 0;
                continue;
            }
            auto result = ::recv(m_fd, buffer, size, 0);
            if (result > 0)
                return result;
            // recv returning 0 is an orderly close; only would-block or interrupted calls wait and
            // retry.
            if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return 0;
            if (!waitFor(m_fd, POLLIN, deadline))
                return 0;
        }
    }

    bool writeAll(std::string_view bytes, Clock::time_point deadline)
    {
        while (!bytes.empty()) {
            if (m_ssl) {
                // The view advances only on a positive result, so a retry after WANT_READ or
                // WANT_WRITE resends the same unwritten bytes.
                int result = SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
                if (result > 0) {
                    bytes.remove_prefix(static_cast<std::size_t>(result));
                    continue;
                }
                if (!waitForTls(result, deadline))
                    return false;
                continue;
            }
            // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE on this call, in addition to
            // the process-wide ignore set in the constructor.
            auto result = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (result > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(result));
                continue;
            }
            if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!waitFor(m_fd, POLLOUT, deadline))
                return false;
        }
        return true;
    }

private:
    // On a fatal result the thread's OpenSSL error queue is emptied, so a stale entry cannot
    // confuse the next SSL_get_error on this thread.
    bool waitForTls(int result, Clock::time_point deadline)
    {
        switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return waitFor(m_fd, POLLIN, deadline);
        case SSL_ERROR_WANT_WRITE:
            return waitFor(m_fd, POLLOUT, deadline);
        default:
            ERR_clear_error();
            return false;
        }
    }

    int m_fd { -1 };
    SSL* m_ssl { nullptr };
};

// A header name: the characters RFC 9110 allows in a token.
bool isToken(std::string_view name)
{
    // "Content-Length" passes; "Content Length", or "Host " with a space before the colon, fails.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// Runs `body` on a thread of its own with a stack of `stackBytes`; false when
// the system cannot start one (no thread, no memory for its stack).
bool startThread(pthread_t& thread, std::size_t stackBytes, std::function<void()> body)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    // The body moves to the heap so it outlives this frame; the new thread adopts the pointer into
    // a unique_ptr and deletes it when the body returns.
    auto task = std::make_unique<std::function<void()>>(std::move(body));
    // A stack below PTHREAD_STACK_MIN would make pthread_attr_setstacksize fail, so the size is
    // raised to at least that.
    bool started = ::pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN)) == 0
        && ::pthread_create(&thread, &attributes, [](void* argument) -> void* {
               std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(argument));
               (*run)();
               return nullptr;
           }, task.get()) == 0;
    ::pthread_attr_destroy(&attributes);
    // When the start fails, `task` still owns the body and frees it on return.
    if (started)
        task.release(); // the thread owns it now
    return started;
}

// keepAlive starts true; parseHead sets it from the version, then from any Connection header.
struct Head {
    std::string method;
    std::string path;
    std::string contentType;
    std::optional<std::size_t> contentLength;
    bool chunked { false };
    bool expectsContinue { false };
    bool keepAlive { true };
};

// The request line and headers (without the blank line); nothing when malformed.
std::optional<Head> parseHead(std::string_view text)
{
    Head head;
    // The first and last spaces split the request line: "GET /a?b HTTP/1.1" gives method GET,
    // target /a?b and version HTTP/1.1; a line with one space or none is refused.
    auto lineEnd = text.find('\n');
    auto requestLine = trimmed(text.substr(0, lineEnd));
    auto firstSpace = requestLine.find(' ');
    auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return std::nullopt;
    head.method = std::string(requestLine.substr(0, firstSpace));
    auto target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    auto version = requestLine.substr(lastSpace + 1);
    if (target.empty() || target.front() != '/' || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return std::nullopt;
    // The query is cut off: "/a?b" becomes path "/a".
    head.path = std::string(target.substr(0, target.find('?')));
    // HTTP/1.0 closes after the answer by default and HTTP/1.1 keeps the connection; a later
    // Connection header overrides either.
    head.keepAlive = version == "HTTP/1.1";
    while (lineEnd != std::string_view::npos) {
        text.remove_prefix(lineEnd + 1);
        lineEnd = text.find('\n');
        auto line = text.substr(0, lineEnd);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // An empty line, such as one from a bare "\n\n" inside the head, is skipped rather than
        // ending the head.
        if (line.empty())
            continue;
        // A name is a token right up to its colon: whitespace before the
        // colon, or a line folded onto the one before, is refused rather
        // than skipped, which would read the body as the next request.
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || !isToken(line.substr(0, colon)))
            return std::nullopt;
        auto name = lowered(line.substr(0, colon));
        auto value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            // At most 18 digits keeps stoull in range: the largest, 999999999999999999, is below
            // 2^64 (about 1.8e19), so it cannot throw out_of_range here.
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
                return std::nullopt;
            auto length = std::stoull(std::string(value));
            // Repeated Content-Length headers are accepted only when they agree, since two lengths
            // would frame the body two ways.
            if (head.contentLength && *head.contentLength != length)
                return std::nullopt;
            head.contentLength = length;
        } else if (name == "transfer-encoding") {
            // Any Transfer-Encoding value counts as chunked, which serve answers with 411; only
            // Content-Length framing is read.
            head.chunked = true;
        } else if (name == "content-type") {
            head.contentType = std::string(value);
        } else if (name == "expect") {
            // Only "100-continue" in any case sets the flag; a later Expect header with another
            // value clears it.
            head.expectsContinue = lowered(value) == "100-continue";
        } else if (name == "connection") {
            // Values other than exactly "close" or "keep-alive", such as a comma list, leave the
            // version's default.
            auto option = lowered(value);
            if (option == "close")
                head.keepAlive = false;
            else if (option == "keep-alive")
                head.keepAlive = true;
        }
    }
    return head;
}

// The answer to a request for which memory or threads ran short, ready made:
// making one could need memory too.
constexpr std::string_view kUnavailableAnswer {
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
};

// Content-Length is always sent, 0 for an empty body, so a client on a kept connection can find
// where each answer ends; Content-Type is sent only with a body.
std::string responseText(const HttpServer::Response& response, bool keepAlive)
{
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    if (!response.body.empty())
        text += "Content-Type: " + response.contentType + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    text += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return text + response.body;
}

std::string addressText(const sockaddr_storage& address)
{
    // For a family other than IPv4 or IPv6 the zeroed buffer gives an empty source string.
    char text[INET6_ADDRSTRLEN] {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
    return text;
}

// How many connections the process's descriptor limit leaves room for (each
// takes one), raising the soft limit to the hard one first; a margin stays
// for the rest of the process.
std::size_t connectionsTheProcessCanOpen()
{
    // Returns 0 when the limit cannot be read, and start() takes that as the cap.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        // With an unlimited hard limit, the soft one is raised to at least 65536 rather than to
        // infinity.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(limit.rlim_cur, 65536) : limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    constexpr rlim_t kMargin { 256 };
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    // A limit of 1024 leaves 768 connections; a limit of 400 is not above 512, so half of it, 200,
    // is allowed.
    return limit.rlim_cur > 2 * kMargin ? static_cast<std::size_t>(limit.rlim_cur - kMargin)
                                        : static_cast<std::size_t>(limit.rlim_cur / 2);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' checks take several times the stack.
const std::size_t HttpServer::kConnectionStackBytes { 1024 * 1024 };
#else
const std::size_t HttpServer::kConnectionStackBytes { 256 * 1024 };
#endif

// Shared by m_connections and its serving thread; fd, thread, done and shed change under m_mutex,
// while answering and waitingSince are atomics the serving thread sets without the lock.
struct HttpServer::Connection {
    int fd { -1 };
    std::string source;
    std::string group; // what the bound per source counts it as
    std::optional<pthread_t> thread;
    // Set by serve once the socket is closed and the counts released; reapFinished then joins the
    // thread.
    bool done { false };
    // Set when shedOne closed it to make room; release() then skips the m_holding decrement that
    // shedOne already made.
    bool shed { false };
    // Whether a request is being answered (it may not be shed then), and
    // since when the connection has waited for its request, in steady-clock ticks.
    std::atomic<bool> answering { false };
    // Starts at construction, so a connection whose thread has not read anything yet already ranks
    // by age in shedOne.
    std::atomic<Clock::rep> waitingSince { Clock::now().time_since_epoch().count() };

    // Resetting the optional after the join keeps a second join() from joining the same thread
    // again.
    void join()
    {
        if (thread)
            ::pthread_join(*thread, nullptr);
        thread.reset();
    }
};

HttpServer::HttpServer(Handler handler)
    : HttpServer(std::move(handler), Limits {})
{
}

HttpServer::HttpServer(Handler handler, Limits limits)
    : m_handler(std::move(handler))
    , m_limits(limits)
{
    // A client that goes away while it is answered must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::setTls(const std::string& certificateFile, const std::string& keyFile)
{
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context)
        return false;
    // Protocol versions below TLS 1.2 and compression are refused; the moving-buffer mode lets a
    // retried SSL_write pass its bytes from a different address.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_mode(context.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(context.get(), certificateFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context.get()) != 1) {
        // Clears the errors a failed load leaves on this thread's queue, so later OpenSSL calls do
        // not report them.
        ERR_clear_error();
        return false;
    }
    // m_tls changes only after every check passes, so a failed call keeps any earlier context.
    m_tls = std::move(context);
    return true;
}

std::optional<int> HttpServer::start(const std::string& host, int port)
{
    // Already listening: a second start() fails rather than opening another listener.
    if (m_listener >= 0)
        return std::nullopt;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // Only the first address getaddrinfo returns is tried; AI_PASSIVE gives the wildcard address
    // when `host` is null.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    // A non-blocking listener lets acceptLoop drain the queue with accept4 until it would block.
    int listener = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    if (listener < 0)
        return std::nullopt;
    // Only address reuse: a second service on a port in use must fail rather
    // than share the port and answer half of the requests.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_storage bound {};
    socklen_t boundSize = sizeof(bound);
    // getsockname yields the port the kernel chose when `port` is 0; the wake pipe is made last,
    // so any failure only needs the listener closed.
    if (::bind(listener, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listener, 512) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0
        || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(listener);
        return std::nullopt;
    }
    m_listener = listener;
    m_stopping = false;
    // With 1024 connections and a descriptor limit of 1024, the cap becomes 768.
    m_connectionCap = std::min(m_limits.connections, connectionsTheProcessCanOpen());
    m_stackBytes = m_limits.connectionStackBytes;
    // If the acceptor thread cannot be created, every descriptor opened above is closed and
    // m_listener reset, so stop() and a later start() see a server that never started.
    if (ranShortOfResources([this] { m_acceptor = std::thread([this] { acceptLoop(); }); })) {
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        m_listener = -1;
        return std::nullopt;
    }
    // The port sits at a different offset in the IPv4 and IPv6 structures, so it is read according
    // to the bound family.
    return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

void HttpServer::stop()
{
    if (m_listener < 0)
        return;
    // m_stopping ends acceptLoop and every serve loop at their next check; the byte on the wake
    // pipe ends the acceptor's poll at once rather than after up to 500 ms.
    m_stopping = true;
    char wake = 1;
    [[maybe_unused]] auto written = ::write(m_wake[1], &wake, 1);
    // The acceptor is joined before the listener and pipe close, so it never polls a closed
    // descriptor.
    if (m_acceptor.joinable())
        m_acceptor.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_listener = -1;
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        // shutdown rather than close wakes each thread blocked in poll or read while serve keeps
        // ownership of the descriptor and closes it; connections already closed have fd -1 and are
        // skipped.
        for (auto& connection : m_connections)
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
        // The list is taken out under the lock and joined outside it, because each serve takes
        // m_mutex as it finishes and would wait on this lock forever.
        connections.swap(m_connections);
    }
    for (auto& connection : connections)
        connection->join();
}

std::size_t HttpServer::openConnections() const
{
    std::lock_guard lock(m_mutex);
    // Shed connections count here until their threads finish, since only serve sets done.
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
        [](const auto& connection) { return !connection->done; }));
}

void HttpServer::reapFinished()
{
    std::vector<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        // Live connections keep their order at the front; the finished ones hold their Connection
        // alive through the shared_ptrs until they are joined after the lock is dropped.
        auto firstDone = std::stable_partition(m_connections.begin(), m_connections.end(),
            [](const auto& connection) { return !connection->done; });
        finished.assign(firstDone, m_connections.end());
        m_connections.erase(firstDone, m_connections.end());
    }
    for (auto& connection : finished)
        connection->join();
}

bool HttpServer::shedOne()
{
    Connection* idlest = nullptr;
    std::size_t idlestHeld = 0;
    // Finished, already shed and answering connections are skipped; among the rest the one whose
    // group holds the most wins, then the one waiting longest. With group A holding 5 and B
    // holding 2, one of A's is shed even if B's has waited longer.
    for (const auto& connection : m_connections) {
        if (connection->done || connection->shed || connection->answering)
            continue;
        auto held = m_perSource[connection->group];
        if (!idlest || held > idlestHeld || (held == idlestHeld && connection->waitingSince < idlest->waitingSince)) {
            idlest = connection.get();
            idlestHeld = held;
        }
    }
    if (!idlest)
        return false;
    // Its thread wakes to a closed connection and ends.
    ::shutdown(idlest->fd, SHUT_RDWR);
    idlest->shed = true;
    // The shed connection stops counting against the cap at once, so the new one takes its place.
    --m_holding;
    ++m_shed;
    return true;
}

bool HttpServer::admit(const std::shared_ptr<Connection>& connection)
{
    auto fromSource = m_perSource.find(connection->group);
    // A group at its share is refused before any shedding: with 64 per source, the 65th connection
    // from one group is closed even when the total has room.
    if (fromSource != m_perSource.end() && fromSource->second >= m_limits.connectionsPerSource)
        return false;
    // When full, a waiting connection is shed to make room; if every held one is being answered,
    // the new one is refused.
    if (m_holding >= m_connectionCap && !shedOne())
        return false;
    // Room in both tables before anything is counted, so that memory running
    // short leaves the counts as they were.
    if (ranShortOfResources([&] { m_connections.push_back(connection); }))
        return false;
    // If the count cannot be made, the connection just pushed is removed again, leaving both
    // tables as they were.
    if (ranShortOfResources([&] { ++m_perSource[connection->group]; })) {
        m_connections.pop_back();
        return false;
    }
    ++m_holding;
    return true;
}

void HttpServer::release(const std::shared_ptr<Connection>& connection)
{
    // The group's entry is erased when its count reaches zero, so m_perSource holds only groups
    // with open connections.
    if (auto found = m_perSource.find(connection->group); found != m_perSource.end() && --found->second == 0)
        m_perSource.erase(found);
    // A shed connection was already taken off m_holding in shedOne.
    if (!connection->shed)
        --m_holding;
}

void HttpServer::acceptLoop()
{
    while (!m_stopping) {
        // The wake pipe lets stop() end the wait at once; the 500 ms timeout also gets finished
        // connections reaped while no one connects.
        pollfd entries[2] { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        int ready = ::poll(entries, 2, 500);
        // Short of memory, the finished connections are collected next time.
        ranShortOfResources([this] { reapFinished(); });
        // Only a readable listener leads to accepts; a wake byte just loops back to the m_stopping
        // check.
        if (ready <= 0 || !(entries[0].revents & POLLIN))
            continue;
        // Accepts until accept4 fails, which on the non-blocking listener includes an empty queue.
        for (;;) {
            sockaddr_storage peer {};
            socklen_t peerSize = sizeof(peer);
            int fd = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: the waiting connection stays queued;
                // pause rather than spin on a listener that stays readable.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    ::poll(nullptr, 0, 100);
                break;
            }
            // Admission, the table change and the thread start happen under the same lock that
            // serve's release and stop()'s shutdown take.
            std::lock_guard lock(m_mutex);
            // Counted before the close, so that whoever sees the connection
            // end also sees it counted.
            if (!startServing(fd, peer)) {
                ++m_refused;
                ::close(fd);
            }
        }
    }
}

bool HttpServer::startServing(int fd, const sockaddr_storage& peer)
{
    std::shared_ptr<Connection> connection;
    // Building the connection allocates; a shortage here refuses it before anything is counted.
    if (ranShortOfResources([&] {
            connection = std::make_shared<Connection>();
            connection->fd = fd;
            connection->source = addressText(peer);
            connection->group = sourceGroupOf(connection->source);
        }))
        return false;
    if (!admit(connection))
        return false;
    pthread_t thread {};
    bool started = false;
    // Out of threads or memory: this connection fails, not the server.
    if (ranShortOfResources([&] { started = startThread(thread, m_stackBytes, [this, connection] { serve(connection); }); })
        || !started) {
        // admit() pushed this connection last and the lock has been held since, so pop_back
        // removes exactly it; release() then undoes its per-source and total counts.
        m_connections.pop_back();
        release(connection);
        return false;
    }
    // The serving thread cannot set done before this assignment, since its last step needs
    // m_mutex, which acceptLoop holds here; reapFinished therefore always finds a thread to join.
    connection->thread = thread;
    return true;
}

void HttpServer::noteShortOfResources()
{
    // Every shortage is counted; only the message is limited.
    auto answered = ++m_unavailable;
    // Once a minute at most: a flood that runs memory short must not flood
    // the log as well.
    auto now = Clock::now().time_since_epoch().count();
    auto next = m_nextShortageNote.load();
    auto minute = std::chrono::duration_cast<Clock::duration>(std::chrono::minutes(1)).count();
    // The first shortage prints, as the next time starts at 0. When several threads pass the time
    // check at once, the compare-exchange lets only one of them move the next time a minute ahead
    // and print; the others return.
    if (now < next || !m_nextShortageNote.compare_exchange_strong(next, now + minute))
        return;
    std::fprintf(stderr, "lesson-service: memory or threads ran short; %zu requests answered 503 so far\n", answered);
}

void HttpServer::serve(const std::shared_ptr<Connection>& connection)
{
    // If SSL_new fails, ssl stays null and `open` is false below, so the connection closes without
    // reading.
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    if (m_tls) {
        ssl.reset(SSL_new(static_cast<SSL_CTX*>(m_tls.get())));
        if (ssl)
            SSL_set_fd(ssl.get(), connection->fd);
    }
    Channel channel(connection->fd, ssl.get());
    auto began = Clock::now();
    // The handshake counts against the first request's deadline, since `began` is reused for that
    // request.
    bool open = (!m_tls || ssl) && channel.handshake(began + m_limits.requestDeadline);
    bool closingCleanly = false;
    // Memory or threads that run short fail the request under way: nothing of
    // its answer is written before the answer is made whole, so it is
    // answered 503 (if even that can be sent) and the connection ends.
    bool shortOfResources = ranShortOfResources([&] {
        std::string buffer;
        char chunk[8192];
        // `served` counts answers on this connection; the loop ends at requestsPerConnection, on
        // stop, or once `open` is cleared by a failure or a last answer.
        for (int served = 0; open && served < m_limits.requestsPerConnection && !m_stopping; ++served) {
            if (served > 0)
                began = Clock::now();
            // Updated for each request, so shedOne ranks by how long the connection has waited for
            // its current request.
            connection->waitingSince = began.time_since_epoch().count();
            auto deadline = began + m_limits.requestDeadline;
            // Until a request's first byte arrives only the shorter idle timeout applies, after
            // that the whole request deadline: with the defaults, an idle kept connection closes
            // after 5 s, a trickling request after 10 s.
            auto idleDeadline = std::min(deadline, began + m_limits.idleTimeout);
            // An error answer always closes the connection; its write gets a fresh idle timeout,
            // as the request deadline may be spent.
            auto fail = [&](int status) {
                channel.writeAll(responseText({ status, {}, {} }, false), Clock::now() + m_limits.idleTimeout);
                open = false;
            };
            std::size_t headEnd = std::string::npos;
            // Bytes read past a head, whether body or a pipelined request, stay in `buffer` and
            // are used next.
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                // Stops reading once more than maxHeadBytes are buffered; a head found in a chunk
                // that crosses the limit is still refused below by its end position.
                if (buffer.size() > m_limits.maxHeadBytes)
                    break;
                auto read = channel.readSome(chunk, sizeof(chunk), buffer.empty() ? idleDeadline : deadline);
                if (read <= 0)
                    break;
                buffer.append(chunk, static_cast<std::size_t>(read));
            }
            // A head longer than maxHeadBytes gets 431; a read that ended early, by close or
            // deadline, closes without an answer.
            if (headEnd == std::string::npos || headEnd > m_limits.maxHeadBytes) {
                if (buffer.size() > m_limits.maxHeadBytes)
                    fail(431);
                break;
            }
            auto head = parseHead(std::string_view(buffer).substr(0, headEnd));
            // parseHead copies what it keeps, so the head and its blank line (4 bytes) can be
            // dropped at once, leaving only what follows.
            buffer.erase(0, headEnd + 4);
            if (!head) {
                fail(400);
                break;
            }
            if (head->chunked) {
                fail(411);
                break;
            }
            // Without a Content-Length the body is empty, so any bytes after the head are read as
            // the next request.
            std::size_t length = head->contentLength.value_or(0);
            if (length > m_limits.maxBodyBytes) {
                fail(413);
                break;
            }
            // The interim answer goes out only when the body has not already arrived whole.
            if (head->expectsContinue && buffer.size() < length
                && !channel.writeAll("HTTP/1.1 100 Continue\r\n\r\n", deadline))
                break;
            while (buffer.size() < length) {
                auto read = channel.readSome(chunk, sizeof(chunk), deadline);
                if (read <= 0)
                    break;
                buffer.append(chunk, static_cast<std::size_t>(read));
            }
            // A body cut short by close or deadline ends the connection without an answer.
            if (buffer.size() < length)
                break;
            // The body is exactly `length` bytes; what follows stays for the next request.
            Request request { head->method, head->path, head->contentType, buffer.substr(0, length), connection->source };
            buffer.erase(0, length);
            // Set before the handler runs, so shedOne cannot close a connection mid-answer;
            // cleared only after the answer is written.
            connection->answering = true;
            Response response = m_handler(request);
            // Keep-alive is refused on the last allowed request or while stopping, so the answer
            // itself tells the client the connection will close.
            bool keepAlive = head->keepAlive && served + 1 < m_limits.requestsPerConnection && !m_stopping;
            // The write gets a fresh requestDeadline, since the handler may have used up the
            // read's.
            bool written = channel.writeAll(responseText(response, keepAlive), Clock::now() + m_limits.requestDeadline);
            connection->answering = false;
            open = written && keepAlive;
            closingCleanly = written && !keepAlive;
        }
    });
    // The answer is the prebuilt constant, so sending it needs no allocation; `answering` is
    // cleared because the failed request is no longer being answered.
    if (shortOfResources) {
        connection->answering = false;
        closingCleanly = channel.writeAll(kUnavailableAnswer, Clock::now() + m_limits.idleTimeout);
        noteShortOfResources();
    }
    // A parting notice after a last answer, without waiting for the client's
    // (never after a failure, when the session may not be used any more).
    if (ssl && closingCleanly)
        SSL_shutdown(ssl.get());
    // Clears any OpenSSL errors the session left on this thread's queue before the thread ends.
    ERR_clear_error();
    // Closing, releasing the counts and setting done happen together under m_mutex, so stop()
    // never shuts down a closed fd and reapFinished joins only fully released connections.
    std::lock_guard lock(m_mutex);
    ::close(connection->fd);
    // -1 tells stop() not to shut this descriptor down, as its number may already belong to
    // another socket.
    connection->fd = -1;
    release(connection);
    connection->done = true;
}

} // namespace lessonservice
