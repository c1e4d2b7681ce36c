#include "platform/rtc/janus/JanusSession.h"

#include "tests/platform/rtc_janus/JanusTestFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using platform::JanusSession;

namespace {

class JanusSessionTest : public testsupport::JanusTestFixture {
protected:
    // A started session with one video-room handle.
    std::uint64_t startWithHandle(const std::shared_ptr<JanusSession>& session)
    {
        std::optional<std::string> started;
        session->start([&](std::string error) { started = error; });
        EXPECT_TRUE(waitUntil([&] { return started.has_value(); }));
        EXPECT_EQ(started.value_or("no answer"), "");
        std::optional<std::uint64_t> handle;
        session->attach("janus.plugin.videoroom", [&](std::uint64_t id, std::string) { handle = id; });
        EXPECT_TRUE(waitUntil([&] { return handle.has_value(); }));
        return handle.value_or(0);
    }

    JanusSession::Reply send(const std::shared_ptr<JanusSession>& session, std::uint64_t handle, JanusSession::Json body)
    {
        std::optional<JanusSession::Reply> reply;
        session->message(handle, std::move(body), std::nullopt, [&](JanusSession::Reply r) { reply = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
        return reply.value_or(JanusSession::Reply { {}, std::nullopt, "no reply", 0 });
    }
};

// A room made with a pin admits only those who bring it; making it again
// is refused as "exists", both the plugin's answer at once ("success") and
// the one that comes later as an event are matched to their request.
TEST_F(JanusSessionTest, RoomWithPinAdmitsOnlyThePin)
{
    auto session = std::make_shared<JanusSession>(address());
    std::uint64_t handle = startWithHandle(session);
    ASSERT_NE(handle, 0u);
    std::string room = uniqueName("pin");

    auto created = send(session, handle, { { "request", "create" }, { "room", room }, { "pin", "key-1" } });
    EXPECT_TRUE(created.ok()) << created.error;
    EXPECT_EQ(created.data.value("videoroom", ""), "created");
    auto again = send(session, handle, { { "request", "create" }, { "room", room }, { "pin", "key-1" } });
    EXPECT_EQ(again.errorCode, 427);

    auto refused = send(session, handle,
        { { "request", "join" }, { "ptype", "publisher" }, { "room", room }, { "id", "7" }, { "pin", "wrong" } });
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.errorCode, 433);

    auto joined = send(session, handle,
        { { "request", "join" }, { "ptype", "publisher" }, { "room", room }, { "id", "7" }, { "pin", "key-1" } });
    EXPECT_TRUE(joined.ok()) << joined.error;
    EXPECT_EQ(joined.data.value("videoroom", ""), "joined");
    session->destroy();
}

// The server going away is reported once, and requests fail instead of waiting.
TEST_F(JanusSessionTest, ServerGoingAwayIsReportedAndFailsRequests)
{
    auto session = std::make_shared<JanusSession>(address());
    std::uint64_t handle = startWithHandle(session);
    ASSERT_NE(handle, 0u);
    int lost = 0;
    session->setLostHandler([&](std::string) { ++lost; });

    server().stop();
    EXPECT_TRUE(waitUntil([&] { return lost > 0; }, 15));
    auto reply = send(session, handle, { { "request", "list" } });
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(server().start()) << server().log();
}

// Uploads that hang (presence logs to a slow service) hold every general
// network worker; the media server's signalling goes on regardless.
TEST_F(JanusSessionTest, StalledNetworkWorkNeverHoldsTheSignalling)
{
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    for (int i = 0; i < 8; ++i)
        platform::dispatchBackground(
            [&] {
                std::unique_lock lock(mutex);
                release.wait(lock, [&] { return released; });
            },
            platform::BackgroundWork::Network);

    auto session = std::make_shared<JanusSession>(address());
    EXPECT_NE(startWithHandle(session), 0u);
    session->destroy();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    release.notify_all();
    platform::BackgroundQueue::waitUntilEveryQueueIdle();
}

TEST_F(JanusSessionTest, NoServerFailsTheStart)
{
    auto session = std::make_shared<JanusSession>(platform::SfuAddress { "http://127.0.0.1:1/janus", {} });
    std::optional<std::string> error;
    session->start([&](std::string e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_NE(*error, "");
    EXPECT_FALSE(session->isStarted());
}

} // namespace
