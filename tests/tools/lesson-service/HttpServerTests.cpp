// What the lesson service's HTTP server makes of the bytes a client sends:
// well-formed requests reach the handler whole, everything else gets a clear
// status and the connection closes.
#include "tools/lesson-service/HttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

using lessonservice::HttpServer;

namespace {

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, and start returns the one it bound; an empty
        // result fails SetUp, so no test body runs against port 0.
        auto port = m_server.start("127.0.0.1", 0);
        ASSERT_TRUE(port);
        m_port = *port;
    }

    int connect()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        // A failed connect is only recorded with EXPECT because ASSERT cannot end a function that
        // returns an int; the descriptor is returned either way and the test goes on to fail on
        // its reads.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // With this receive timeout, recv returns an error instead of blocking forever when the
        // server neither answers nor closes; read then stops, so a hanging case fails rather than
        // stalling the suite.
        timeval bound { 30, 0 }; // bounds a hang only
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
        return fd;
    }
    // MSG_NOSIGNAL keeps a send on a connection the server has already closed from raising SIGPIPE
    // in the test process; the result is ignored because each test judges only what it reads back.
    static void send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything until the server closes, or `until` shows up.
    static std::string read(int fd, const std::string& until = {})
    {
        std::string text;
        char bytes[4096];
        // With an empty `until` the loop ends only on recv returning 0 (the server closed) or an
        // error such as the timeout; with one, it stops once that text has arrived, possibly with
        // more bytes after it.
        while (until.empty() || text.find(until) == std::string::npos) {
            auto got = ::recv(fd, bytes, sizeof(bytes), 0);
            if (got <= 0)
                break;
            text.append(bytes, static_cast<std::size_t>(got));
        }
        return text;
    }

    // A request to /short-of/... fails as its handler would when memory or
    // threads run short.
    HttpServer m_server { [](const HttpServer::Request& request) {
        if (request.path == "/short-of/memory")
            throw std::bad_alloc();
        if (request.path == "/short-of/size")
            throw std::length_error("beyond what can be allocated");
        if (request.path == "/short-of/threads")
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
        // The echo shows what the server handed over: the path without its query (a request for
        // /api/User/loginCode?x=1 shows /api/User/loginCode), the content type and the whole body.
        return HttpServer::Response { 200, request.method + " " + request.path + " [" + request.contentType + "] " + request.body,
            "text/plain" };
    } };
    int m_port { 0 };
};

TEST_F(HttpServerTest, EachRequestIsAnsweredOrRefusedWithAClearStatus)
{
    // A 20 KiB header value puts the request head above the server's bound, which this case
    // expects to be answered 431.
    const std::string tooLongHeader = "X-Long: " + std::string(20 * 1024, 'h') + "\r\n";
    struct Case {
        const char* what;
        std::string sent;
        std::vector<std::string> answers; // each answer's start, in order, until the server closes
    } cases[] = {
        { "a request", "POST /api/a HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
            { "HTTP/1.1 200 OK" } },
        { "two on one connection, the second closing it",
            "POST /api/a HTTP/1.1\r\nContent-Length: 1\r\n\r\nxPOST /api/b?q=1 HTTP/1.1\r\nConnection: close\r\ncontent-length: 1\r\n\r\ny",
            { "HTTP/1.1 200 OK", "HTTP/1.1 200 OK" } },
        { "an old client", "GET /x HTTP/1.0\r\n\r\n", { "HTTP/1.1 200 OK" } },
        { "no request line", "HELLO\r\n\r\n", { "HTTP/1.1 400 Bad Request" } },
        { "another version", "GET /x HTTP/2.0\r\n\r\n", { "HTTP/1.1 400 Bad Request" } },
        { "a header without a colon", "GET /x HTTP/1.1\r\nnonsense\r\n\r\n", { "HTTP/1.1 400 Bad Request" } },
        // Skipping such a header would read the body as the next request.
        { "a space before a header's colon", "POST /x HTTP/1.1\r\nContent-Length : 17\r\n\r\nGET /smuggled HTTP/1.1",
            { "HTTP/1.1 400 Bad Request" } },
        { "a tab before a header's colon", "POST /x HTTP/1.1\r\nContent-Length\t: 17\r\n\r\nGET /smuggled HTTP/1.1",
            { "HTTP/1.1 400 Bad Request" } },
        { "a header folded onto a second line", "POST /x HTTP/1.1\r\nX-A: 1\r\n Content-Length: 17\r\n\r\nGET /smuggled HTTP/1.1",
            { "HTTP/1.1 400 Bad Request" } },
        { "a length that is no number", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", { "HTTP/1.1 400 Bad Request" } },
        { "two lengths", "POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", { "HTTP/1.1 400 Bad Request" } },
        { "a chunked body", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
            { "HTTP/1.1 411 Length Required" } },
        { "a body above the bound", "POST /x HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", { "HTTP/1.1 413 Payload Too Large" } },
        { "a head above the bound", "GET /x HTTP/1.1\r\n" + tooLongHeader + "\r\n",
            { "HTTP/1.1 431 Request Header Fields Too Large" } },
    };
    // Each case gets a fresh connection, read until the server closes it, so nothing one case
    // leaves unread can run into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = connect();
        send(fd, c.sent);
        std::string answered = read(fd);
        ::close(fd);
        // The expected answers must appear in order: each search starts after the previous match,
        // so the two-request case needs two separate "HTTP/1.1 200 OK" lines, not one found twice.
        std::size_t at = 0;
        for (const auto& answer : c.answers) {
            at = answered.find(answer, at);
            ASSERT_NE(at, std::string::npos) << answered;
            at += answer.size();
        }
        // No status line may follow the last expected answer; a body that the server parsed as a
        // second request would show up here as an extra answer.
        EXPECT_EQ(answered.find("HTTP/1.1", at), std::string::npos) << "no further answer: " << answered;
        // The first expected answer must open the reply, so nothing the server sent comes before
        // it.
        EXPECT_TRUE(answered.starts_with(c.answers.front())) << "no answer before: " << answered;
    }
}

TEST_F(HttpServerTest, TheHandlerSeesTheRequestWholeAndAnExpectingClientIsToldToGoOn)
{
    int fd = connect();
    send(fd, "POST /api/User/loginCode?x=1 HTTP/1.1\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
             "Content-Length: 13\r\n\r\n");
    // The interim 100 Continue must arrive before the client sends its body; reading only up to
    // the blank line leaves the final answer for the next read.
    EXPECT_EQ(read(fd, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    send(fd, R"({"code": "1"})");
    // Reading until the echoed 13-byte body shows that the handler got all of it; the connection
    // stays open (keep-alive), so waiting for a close would last until the receive timeout.
    auto answer = read(fd, R"({"code": "1"})");
    EXPECT_NE(answer.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Connection: keep-alive\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"(POST /api/User/loginCode [application/json] {"code": "1"})"), std::string::npos) << answer;
    ::close(fd);
}

// A connection whose thread cannot start (here: its stack cannot be
// reserved) is closed, and the server goes on serving the next one.
TEST_F(HttpServerTest, AConnectionWhoseThreadCannotStartIsRefusedAndTheNextIsServed)
{
    const std::string request = "POST /api/a HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // A stack of 2^50 bytes cannot be reserved, so the connection's thread fails to start and the
    // server closes the connection without writing anything, counting one refusal.
    m_server.setConnectionStackBytes(std::size_t { 1 } << 50); // more than the address space holds
    int refused = connect();
    EXPECT_EQ(read(refused), "");
    ::close(refused);
    EXPECT_EQ(m_server.refusedConnections(), 1u);

    // Restoring the default from Limits lets the next connection's thread start again.
    m_server.setConnectionStackBytes(HttpServer::Limits {}.connectionStackBytes);
    int served = connect();
    send(served, request);
    EXPECT_TRUE(read(served).starts_with("HTTP/1.1 200 OK")) << "the server goes on";
    ::close(served);
}

// A request for which memory or threads run short is answered 503 and its
// connection closed (the request behind it on that connection is not read);
// the server goes on with the next connection.
TEST_F(HttpServerTest, ARequestThatRunsShortOfMemoryOrThreadsIsAnswered503AndTheNextIsServed)
{
    const std::string next = "POST /api/a HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    const char* shortOf[] = { "memory", "size", "threads" };
    for (const char* what : shortOf) {
        SCOPED_TRACE(what);
        int fd = connect();
        // The next request is sent on the same connection; the exact reply expected below, a
        // single 503 and nothing else, shows that it was never read.
        send(fd, std::string("POST /short-of/") + what + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n" + next);
        EXPECT_EQ(read(fd), "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(fd);

        int served = connect();
        send(served, next);
        EXPECT_TRUE(read(served).starts_with("HTTP/1.1 200 OK")) << "the server goes on";
        ::close(served);
    }
    // One 503 for each failing path, three in all: each kind of exception became an answer instead
    // of ending the server.
    EXPECT_EQ(m_server.unavailableAnswers(), std::size(shortOf));
}

} // namespace
