#include "platform/net/HttpResponse.h"
#include "platform/rtc/janus/JanusKeepAlive.h"
#include "platform/rtc/janus/JanusLongPoll.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <set>
#include <thread>

using platform::JanusKeepAlive;
using platform::JanusLongPoll;

namespace {

// Stands in for one session's address on the media server: answers every
// keepalive (POST) and every poll (GET) as the test says, and notes how
// many came and over how many connections.
class SessionAddressStandIn {
public:
    struct Answer {
        int status { 200 };
        std::string body;
    };

    SessionAddressStandIn(Answer keepAlive, Answer poll)
    {
        m_server.set_keep_alive_max_count(1000);
        m_server.Post("/janus/1", [this, keepAlive](const httplib::Request& request, httplib::Response& response) {
            note(request, m_keepAlives);
            response.status = keepAlive.status;
            response.set_content(keepAlive.body, "application/json");
        });
        m_server.Get("/janus/1", [this, poll](const httplib::Request& request, httplib::Response& response) {
            note(request, m_polls);
            response.status = poll.status;
            response.set_content(poll.body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Bound is listening: requests wait in the queue until it serves.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~SessionAddressStandIn()
    {
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/janus/1"; }
    int keepAlives() const
    {
        std::lock_guard lock(m_mutex);
        return m_keepAlives;
    }
    int polls() const
    {
        std::lock_guard lock(m_mutex);
        return m_polls;
    }
    // Connections the requests came over, told apart by their source port.
    std::size_t connections() const
    {
        std::lock_guard lock(m_mutex);
        return m_sourcePorts.size();
    }

private:
    void note(const httplib::Request& request, int& count)
    {
        std::lock_guard lock(m_mutex);
        ++count;
        m_sourcePorts.insert(request.remote_port);
    }

    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    int m_keepAlives { 0 };
    int m_polls { 0 };
    std::set<int> m_sourcePorts;
};

using KeepAliveTest = testsupport::ProcessFixture;

const SessionAddressStandIn::Answer kAck { 200, R"({"janus":"ack","session_id":1,"transaction":"k1"})" };
const SessionAddressStandIn::Answer kRefused {
    200, R"x({"janus":"error","error":{"code":403,"reason":"Unauthorized request (wrong or missing secret/token)"}})x"
};
const SessionAddressStandIn::Answer kUnknownSession {
    200, R"({"janus":"error","session_id":1,"error":{"code":458,"reason":"No such session 1"}})"
};
const SessionAddressStandIn::Answer kServerError { 500, "internal error" };
const SessionAddressStandIn::Answer kEvents { 200, R"([{"janus":"keepalive"}])" };

// Only an "ack" keeps the session; every keepalive goes over the one
// connection the first one opened.
TEST_F(KeepAliveTest, OnlyAnAckKeepsTheSessionAndOneConnectionCarriesThemAll)
{
    struct Case {
        const char* what;
        SessionAddressStandIn::Answer answer;
        bool lost;
        bool endedByServer;
    };
    const Case cases[] = {
        { "ack", kAck, false, false },
        { "token refused (403)", kRefused, true, false },
        { "session unknown (458)", kUnknownSession, true, true },
        { "HTTP 500", kServerError, true, false },
    };
    for (const auto& c : cases) {
        SessionAddressStandIn server(c.answer, kEvents);
        std::optional<std::pair<std::string, bool>> lost;
        int lostCalls = 0;
        JanusKeepAlive keepAlive(server.url(), R"({"janus":"keepalive"})", 0.02, [&](std::string reason, bool ended) {
            lost = { reason, ended };
            ++lostCalls;
        });
        waitUntil([&] { return lost.has_value() || server.keepAlives() >= 6; });
        keepAlive.stop();
        EXPECT_EQ(lost.has_value(), c.lost) << c.what << ": " << (lost ? lost->first : "kept");
        if (!c.lost) {
            EXPECT_GE(server.keepAlives(), 6) << c.what;
            EXPECT_EQ(server.connections(), 1u) << c.what << ": " << server.keepAlives() << " keepalives";
            continue;
        }
        EXPECT_EQ(lost->second, c.endedByServer) << c.what;
        EXPECT_EQ(lostCalls, 1) << c.what;
        // Nothing is asked after the session was found lost.
        EXPECT_EQ(server.keepAlives(), 1) << c.what;
    }
}

// A poll answered with the server's refusal or its word that the session is
// gone is the last: the answer is delivered, once, and no poll follows.
TEST_F(KeepAliveTest, LongPollStopsAtAnAnswerThatEndsTheSession)
{
    for (const auto& answer : { kRefused, kUnknownSession, kServerError }) {
        SessionAddressStandIn server(kAck, answer);
        std::vector<platform::HttpResponse> delivered;
        JanusLongPoll poll(server.url(), [&](platform::HttpResponse response) { delivered.push_back(std::move(response)); });
        EXPECT_TRUE(waitUntil([&] { return !delivered.empty() && poll.hasEnded(); })) << answer.body;
        EXPECT_EQ(server.polls(), 1) << answer.body;
        ASSERT_EQ(delivered.size(), 1u) << answer.body;
        EXPECT_EQ(delivered.front().status, answer.status);
    }
}

// Polls answered with events go on, one after another over one connection.
TEST_F(KeepAliveTest, LongPollsShareOneConnection)
{
    SessionAddressStandIn server(kAck, kEvents);
    int delivered = 0;
    JanusLongPoll poll(server.url(), [&](platform::HttpResponse) { ++delivered; });
    EXPECT_TRUE(waitUntil([&] { return delivered >= 5; }));
    poll.stop();
    EXPECT_EQ(server.connections(), 1u) << server.polls() << " polls";
}

} // namespace
