// The lesson service keeps answering while many connections are open and
// slow: idle ones, ones that send a header line now and then, over plain
// HTTP and TLS. Slow sources come from their own loopback addresses
// (127.0.0.2 and up), the user who must be answered from 127.0.0.1.
#include "tests/support/net/LoopbackConnection.h"
#include "tests/support/net/TestCertificates.h"
#include "tools/lesson-service/LessonService.h"
#include "tests/support/ProcessFixture.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

using lessonservice::LessonFile;
using lessonservice::LessonService;

namespace {

constexpr const char* kLesson = R"({"config": {"agoraAppId": "app-1"}, "codes": {}, "meetings": {}})";

int connectFrom(const std::string& source, int port) { return testsupport::connectFromLoopbackAddress(source, port); }

// Whether the service has closed the connection (a read sees its end after
// whatever it sent, such as TLS session tickets), waiting at most `seconds`.
bool closedByService(int fd, int seconds)
{
    pollfd entry { fd, POLLIN, 0 };
    if (::poll(&entry, 1, seconds * 1000) <= 0)
        return false;
    char bytes[4096];
    for (;;) {
        auto read = ::recv(fd, bytes, sizeof(bytes), MSG_DONTWAIT);
        if (read == 0)
            return true;
        if (read < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

// One slow client: a connection that may have finished its TLS handshake and
// may send a header line of an unfinished request now and then.
struct SlowClient {
    enum class Kind { Idle, HandshakeOnly, Trickling };
    Kind kind { Kind::Idle };
    int fd { -1 };
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl { nullptr, SSL_free };

    bool send(const std::string& text)
    {
        if (ssl)
            return SSL_write(ssl.get(), text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    ~SlowClient()
    {
        ssl.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

class LessonServiceSlowClientsTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_folder = testsupport::makeTempDir("slow-clients");
        ASSERT_TRUE(testsupport::makeTestCertificates(m_folder));
        m_tlsClient.reset(SSL_CTX_new(TLS_client_method()));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_folder);
        ProcessFixture::TearDown();
    }

    std::unique_ptr<LessonService> startService(bool tls, const lessonservice::HttpServer::Limits* limits = nullptr)
    {
        std::string error;
        auto service = std::make_unique<LessonService>(*LessonFile::parse(kLesson, error));
        if (tls)
            service->setTls((m_folder / "server.pem").string(), (m_folder / "server-key.pem").string());
        if (limits)
            service->setConnectionLimits(*limits);
        EXPECT_TRUE(service->start(0));
        return service;
    }

    std::unique_ptr<SlowClient> openSlow(SlowClient::Kind kind, bool tls, const std::string& source, int port)
    {
        auto client = std::make_unique<SlowClient>();
        client->kind = kind;
        client->fd = connectFrom(source, port);
        if (client->fd < 0)
            return nullptr;
        if (tls && kind != SlowClient::Kind::Idle) {
            client->ssl.reset(SSL_new(m_tlsClient.get()));
            SSL_set_fd(client->ssl.get(), client->fd);
            if (SSL_connect(client->ssl.get()) != 1)
                return nullptr;
        }
        if (kind == SlowClient::Kind::Trickling && !client->send("POST /api/Init/getPCConfig HTTP/1.1\r\n"))
            return nullptr;
        return client;
    }

    // The user's getPCConfig from 127.0.0.1, and how long its answer took.
    std::pair<int, double> userRequest(const LessonService& service)
    {
        bool tls = service.baseUrl().starts_with("https://");
        auto client = std::make_unique<httplib::Client>((tls ? "https://" : "http://") + std::string("127.0.0.1:")
            + std::to_string(service.port()));
        client->enable_server_certificate_verification(false);
        // Bounds a hang only.
        client->set_connection_timeout(60);
        client->set_read_timeout(60);
        auto began = std::chrono::steady_clock::now();
        auto result = client->Post("/api/Init/getPCConfig", "{}", "application/json");
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return { result ? result->status : 0, seconds };
    }

    std::filesystem::path m_folder;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_tlsClient { nullptr, SSL_CTX_free };
};

TEST_F(LessonServiceSlowClientsTest, AnotherUserIsAnsweredWhileHundredsOfSlowConnectionsAreOpen)
{
    constexpr int kSources = 8;
    constexpr int kPerSource = 32;
    using Kind = SlowClient::Kind;
    struct Case {
        bool tls;
        std::vector<Kind> kinds; // cycled through
    } cases[] = {
        { false, { Kind::Idle, Kind::Trickling } },
        { true, { Kind::Idle, Kind::HandshakeOnly, Kind::Trickling } },
    };
    // Deadlines far beyond the test's set-up, so that every slow connection
    // is still held when the user asks, however slowly the machine runs.
    lessonservice::HttpServer::Limits limits;
    limits.requestDeadline = std::chrono::minutes(10);
    limits.idleTimeout = std::chrono::minutes(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tls ? "TLS" : "plain");
        auto service = startService(c.tls, &limits);
        std::vector<std::unique_ptr<SlowClient>> slow;
        for (int i = 0; i < kSources * kPerSource; ++i) {
            auto source = "127.0.0." + std::to_string(2 + i % kSources);
            slow.push_back(openSlow(c.kinds[i % c.kinds.size()], c.tls, source, service->port()));
            ASSERT_TRUE(slow.back()) << "slow connection " << i << " could not be opened";
        }
        ASSERT_TRUE(waitUntil([&] { return service->openConnections() == slow.size(); }, 60))
            << service->openConnections() << " of " << slow.size() << " slow connections held";
        auto trickle = [&] {
            for (auto& client : slow)
                if (client->kind == Kind::Trickling)
                    client->send("X-Slow: " + std::to_string(client->fd) + "\r\n");
        };
        trickle();
        auto [status, seconds] = userRequest(*service);
        std::printf("%s: another user's answer with %zu slow connections open took %.3f s\n", c.tls ? "TLS" : "plain",
            slow.size(), seconds);
        EXPECT_EQ(status, 200);
        trickle();
        // The user's own connection may still be closing on the server's side.
        waitUntil([&] { return service->openConnections() <= slow.size(); }, 20);
        EXPECT_EQ(service->openConnections(), slow.size()) << "the slow connections were held, not dropped";
    }
}

// A request must arrive whole within its deadline however it trickles in,
// and one source holds only so many connections; the others are closed at
// once while other sources are still answered.
TEST_F(LessonServiceSlowClientsTest, ASlowRequestIsCutOffAndASourceHoldsOnlyItsShareOfConnections)
{
    // Only the whole request's deadline can end the trickling one: no single
    // read waits anywhere near as long as an idle connection may.
    lessonservice::HttpServer::Limits limits;
    limits.requestDeadline = std::chrono::seconds(1);
    limits.idleTimeout = std::chrono::seconds(60);
    limits.connectionsPerSource = 4;
    for (bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        auto service = startService(tls, &limits);
        auto trickler = openSlow(SlowClient::Kind::Trickling, tls, "127.0.0.2", service->port());
        ASSERT_TRUE(trickler);
        bool cut = false;
        // A line every 100 ms, for at most 30 s.
        for (int line = 0; line < 300 && !cut; ++line) {
            trickler->send("X-Line: " + std::to_string(line) + "\r\n");
            cut = closedByService(trickler->fd, 0);
            if (!cut)
                ::usleep(100 * 1000);
        }
        EXPECT_TRUE(cut) << "a request trickling in forever kept its connection";
    }

    limits.requestDeadline = std::chrono::seconds(60);
    auto service = startService(false, &limits);
    std::vector<std::unique_ptr<SlowClient>> crowd;
    for (std::size_t i = 0; i < limits.connectionsPerSource + 3; ++i) {
        crowd.push_back(openSlow(SlowClient::Kind::Idle, false, "127.0.0.3", service->port()));
        ASSERT_TRUE(crowd.back());
    }
    auto closedCount = [&] {
        int closed = 0;
        for (auto& client : crowd)
            closed += closedByService(client->fd, 0) ? 1 : 0;
        return closed;
    };
    EXPECT_TRUE(waitUntil([&] { return closedCount() >= 3 && service->openConnections() == limits.connectionsPerSource; }, 30));
    EXPECT_EQ(closedCount(), 3) << "the connections beyond the source's share are closed, the others held";
    EXPECT_EQ(service->openConnections(), limits.connectionsPerSource);
    EXPECT_EQ(userRequest(*service).first, 200) << "another source is still answered";
}

// Many addresses, each within its share, take every connection the service
// holds, idle or trickling, and keep opening more; a new caller takes the
// place of a waiting connection of the source holding most, so that another
// user is still answered, and the total stays bounded.
TEST_F(LessonServiceSlowClientsTest, AnotherUserIsAnsweredWhileManyAddressesHoldEveryConnection)
{
    lessonservice::HttpServer::Limits limits;
    limits.requestDeadline = std::chrono::minutes(10);
    limits.idleTimeout = std::chrono::minutes(10);
    limits.connections = 48;
    limits.connectionsPerSource = 6;
    auto service = startService(false, &limits);
    std::vector<std::unique_ptr<SlowClient>> crowd;
    for (int i = 0; i < 12 * 6; ++i) {
        auto kind = i % 2 ? SlowClient::Kind::Trickling : SlowClient::Kind::Idle;
        crowd.push_back(openSlow(kind, false, "127.0.1." + std::to_string(2 + i % 12), service->port()));
        ASSERT_TRUE(crowd.back()) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return service->openConnections() == limits.connections; }, 60))
        << service->openConnections();
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(userRequest(*service).first, 200) << "round " << round;
    // A connection shed for the user's is counted until its thread has seen
    // the close; the bound holds once they have.
    EXPECT_TRUE(waitUntil([&] { return service->openConnections() <= limits.connections; }, 20))
        << service->openConnections();
}

} // namespace
