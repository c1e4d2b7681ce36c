#include "platform/foundation/RunLoop.h"
#include "platform/rtm/RtmTypes.h"
#include "platform/rtm/mqtt/MqttTopic.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/platform/rtm_mqtt/OpenConnections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using mqtttest::BrokerUser;
using mqtttest::openConnectionsTo;
using mqtttest::kApp;
using mqtttest::kChannel;
using StateChange = BrokerUser::StateChange;

namespace {

// The main loop's wake-ups, counted: the first one after a log-in is the
// connection handing over its first event, which the test can then hold.
class CountingEventSource final : public RunLoopEventSource {
public:
    void waitForEvents(std::int64_t timeoutNanos) override
    {
        std::unique_lock lock(m_mutex);
        auto seen = m_wakeUps;
        auto woken = [&] { return m_wakeUps != seen; };
        if (timeoutNanos < 0)
            m_wake.wait(lock, woken);
        else
            m_wake.wait_for(lock, std::chrono::nanoseconds(timeoutNanos), woken);
    }
    void wakeUp() override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_wakeUps;
        }
        m_wake.notify_all();
    }
    int wakeUps()
    {
        std::lock_guard lock(m_mutex);
        return m_wakeUps;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_wakeUps { 0 };
};

// Waits for `done` without running the main loop, so that whatever the
// connection hands over stays queued.
bool holdUntil(const std::function<bool()>& done, double seconds = 10)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MqttLogInInterruptedTest : public mqtttest::MqttFixture {
protected:
    void SetUp() override
    {
        MqttFixture::SetUp();
        // The broker's debug log shows what it sent and what its clients acknowledged.
        broker().stop();
        broker().setExtraConfiguration("log_type debug");
        ASSERT_TRUE(broker().start()) << broker().error();
    }
    void TearDown() override
    {
        RunLoop::main().setEventSource(nullptr);
        MqttFixture::TearDown();
    }

    // What the broker logged since this run of it started.
    void startReadingTheBrokersLog() { m_logStart = broker().output().size(); }
    std::string brokersLog() { return broker().output().substr(m_logStart); }
    // The id of the broker's delivery on `topic`, once its log shows it.
    std::optional<std::string> deliveryOn(const std::string& topic)
    {
        std::smatch match;
        std::string output = brokersLog();
        std::regex sent("Sending PUBLISH to lesson-\\S+ \\(d\\d, q1, r\\d, m(\\d+), '"
            + std::regex_replace(topic, std::regex(R"([.^$|()\[\]{}*+?\\#])"), R"(\$&)") + "'");
        if (!std::regex_search(output, match, sent))
            return std::nullopt;
        return match[1].str();
    }
    bool acknowledged(const std::string& messageId)
    {
        return std::regex_search(brokersLog(), std::regex("Received PUBACK from lesson-\\S+ \\(Mid: " + messageId + ","));
    }

private:
    std::size_t m_logStart { 0 };
};

// How far the log-in got on the main thread when the broker went away.
enum class LossArrives {
    // The broker's acceptance and its loss wait for the main thread together.
    WithTheAcceptance,
    // The client subscribed and heard its own marker back on the network
    // thread: the marker that completes the log-in and the loss wait together.
    WithTheLogInsCompletion,
};

// The broker goes away while the client logs in, its loss reported on the
// network thread while the main thread had not yet taken in how far the
// log-in got. However the two interleave, the client ends either logged in
// and reconnecting (and back once the broker is), or with a failed log-in
// that a new one mends; never logged in to its caller and dead underneath.
TEST_F(MqttLogInInterruptedTest, ALossQueuedBehindTheLogInsProgressEndsInReconnectingOrInAFailedLogIn)
{
    StateChange loggedIn { RtmConnectionState::Connected, RtmConnectionChangeReason::LoginSuccess };
    StateChange interrupted { RtmConnectionState::Reconnecting, RtmConnectionChangeReason::Interrupted };
    StateChange failed { RtmConnectionState::Disconnected, RtmConnectionChangeReason::LoginFailure };
    struct Case {
        const char* name;
        LossArrives loss;
        int loginResult;
        // Until logged in again once the broker is back.
        std::vector<StateChange> states;
    } cases[] = {
        { "lost with the acceptance", LossArrives::WithTheAcceptance, RtmError::ServiceUnreachable,
            { failed, loggedIn } },
        { "lost with the log-in's completion", LossArrives::WithTheLogInsCompletion, RtmError::Ok,
            { loggedIn, interrupted, loggedIn } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(broker().start()) << broker().error();
        startReadingTheBrokersLog();
        auto wakeUps = std::make_shared<CountingEventSource>();
        RunLoop::main().setEventSource(wakeUps);
        auto user = BrokerUser::create(kApp, "1001");
        user->login(tokenOf("1001"));
        // The broker accepted the log-in and the connection handed that over.
        ASSERT_TRUE(holdUntil([&] { return wakeUps->wakeUps() > 0; }));
        if (c.loss == LossArrives::WithTheLogInsCompletion) {
            // Only what is queued now: the client subscribes and sends its marker.
            RunLoop::main().runOnce();
            std::optional<std::string> echo;
            auto markerTopic = MqttTopic::peerMessage(kApp, "1001", "1001");
            ASSERT_TRUE(holdUntil([&] { return (echo = deliveryOn(markerTopic)).has_value(); })) << brokersLog();
            // Acknowledged only after the network thread has queued it.
            ASSERT_TRUE(holdUntil([&] { return acknowledged(*echo); })) << brokersLog();
        }
        broker().stop();
        // The network thread let go of its connection: the loss is queued.
        ASSERT_TRUE(holdUntil([&] { return openConnectionsTo(broker().port()) == 0; }));
        ASSERT_TRUE(waitForResults(*user, 1));
        EXPECT_EQ(user->results[0], c.loginResult);

        ASSERT_TRUE(broker().start()) << broker().error();
        if (user->results[0] != RtmError::Ok) {
            user->login(tokenOf("1001"));
            ASSERT_TRUE(waitForResults(*user, 2));
            EXPECT_EQ(user->lastResult(), RtmError::Ok) << "a new log-in does not mend a failed one";
        }
        EXPECT_TRUE(waitFor([&] { return !user->states.empty() && user->states.back() == loggedIn; })) << log().joined();
        EXPECT_EQ(user->states, c.states);
        auto before = user->results.size();
        user->join(kChannel);
        ASSERT_TRUE(waitForResults(*user, before + 1));
        EXPECT_EQ(user->lastResult(), RtmError::Ok) << "logged in, but the join fails:\n" << log().joined();

        user.reset();
        RunLoop::main().setEventSource(nullptr);
        broker().stop();
        log().clear();
    }
}

} // namespace
