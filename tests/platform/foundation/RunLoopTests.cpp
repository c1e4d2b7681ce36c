#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "tests/support/ProcessFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <gtest/gtest.h>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

class RunLoopTest : public testsupport::ProcessFixture { };

TEST_F(RunLoopTest, OneShotTimerFiresExactlyAtItsDueTimeAndOnce)
{
    int fired = 0;
    auto timer = Timer::scheduled(1.0, false, [&](Timer&) { ++fired; });
    advance(0.999);
    EXPECT_EQ(fired, 0) << "fired early";
    advance(0.001);
    EXPECT_EQ(fired, 1);
    advance(5);
    EXPECT_EQ(fired, 1) << "a one-shot timer fired twice";
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, RepeatingTimersInterleaveInDueOrderAtTheirOwnTimes)
{
    std::vector<std::string> events;
    auto fast = Timer::scheduled(0.5, true, [&](Timer&) { events.push_back("fast@" + std::to_string(RunLoop::main().now())); });
    auto slow = Timer::scheduled(1.0, true, [&](Timer&) { events.push_back("slow@" + std::to_string(RunLoop::main().now())); });
    advance(2.25);
    // At a shared due time the timer armed earlier goes first: "slow" was
    // armed at 0, "fast" re-armed at 0.5.
    std::vector<std::string> expected { "fast@0.500000", "slow@1.000000", "fast@1.000000", "fast@1.500000",
        "slow@2.000000", "fast@2.000000" };
    EXPECT_EQ(events, expected);
}

TEST_F(RunLoopTest, TimerStopsWhenItsOwnerLetsGoOrItsTargetDies)
{
    int fired = 0;
    auto owned = Timer::scheduled(1.0, true, [&](Timer&) { ++fired; });
    advance(1);
    owned.reset();
    advance(3);
    EXPECT_EQ(fired, 1);

    auto target = std::make_shared<int>(0);
    auto weak = Timer::scheduled<int>(1.0, true, std::weak_ptr<int>(target), [](int& count, Timer&) { ++count; });
    advance(2);
    EXPECT_EQ(*target, 2);
    target.reset();
    advance(1);
    EXPECT_FALSE(weak->isValid()) << "a timer whose target is gone keeps running";
}

TEST_F(RunLoopTest, TimerMayInvalidateAndReleaseItselfFromItsCallback)
{
    std::shared_ptr<Timer> timer;
    int fired = 0;
    timer = Timer::scheduled(1.0, true, [&](Timer& t) {
        ++fired;
        t.invalidate();
        timer.reset(); // drops the last owner while the callback runs
    });
    advance(3);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, DefaultModeTimersWaitDuringTrackingWhileCommonModeTimersFire)
{
    int defaultFired = 0;
    int commonFired = 0;
    auto plain = Timer::scheduled(1.0, false, [&](Timer&) { ++defaultFired; });
    auto common = Timer::scheduled(1.0, false, [&](Timer&) { ++commonFired; }, TimerModes::Common);
    RunLoop::main().advance(2, RunLoopMode::EventTracking);
    EXPECT_EQ(commonFired, 1);
    EXPECT_EQ(defaultFired, 0);
    advance(0);
    EXPECT_EQ(defaultFired, 1) << "the deferred timer fires once the loop is back in the default mode";
}

TEST_F(RunLoopTest, DelayedCallsRunInOrderAndCanBeCancelled)
{
    std::vector<int> order;
    dispatchAfter(2, [&] { order.push_back(2); });
    auto cancelled = dispatchAfter(1, [&] { order.push_back(99); });
    dispatchAfter(1, [&] { order.push_back(1); });
    EXPECT_TRUE(cancelled.isPending());
    cancelled.cancel();
    advance(3);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_FALSE(cancelled.isPending());
}

TEST_F(RunLoopTest, SynchronousMainDispatchNeverWaitsOnItself)
{
    bool ran = false;
    dispatchMainSync([&] { ran = true; });
    EXPECT_TRUE(ran) << "on the main thread the task runs at once";

    std::atomic<bool> workerDone { false };
    std::atomic<bool> ranOnMain { false };
    dispatchBackground([&] {
        dispatchMainSync([&] { ranOnMain = RunLoop::main().isMainThread(); });
        workerDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return workerDone.load(); }, 5)) << "synchronous dispatch from a worker deadlocked";
    EXPECT_TRUE(ranOnMain);
}

TEST_F(RunLoopTest, BackgroundResultsComeBackOnTheMainQueue)
{
    std::vector<int> results;
    for (int i = 0; i < 20; ++i)
        dispatchBackground([&results, i] { dispatchMain([&results, i] { results.push_back(i); }); });
    ASSERT_TRUE(waitUntil([&] { return results.size() == 20; }));
}

// An event source that counts the wake-ups it gets once it is gone: the
// registry, not the object, says whether it still exists.
class TrackedEventSource final : public RunLoopEventSource {
public:
    TrackedEventSource()
    {
        std::lock_guard lock(registryMutex());
        live().insert(this);
    }
    ~TrackedEventSource() override
    {
        std::lock_guard lock(registryMutex());
        live().erase(this);
    }
    void waitForEvents(std::int64_t timeoutNanos) override
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait_for(lock, std::chrono::nanoseconds(std::max<std::int64_t>(timeoutNanos, 0)), [this] { return m_woken; });
        m_woken = false;
    }
    void wakeUp() override
    {
        {
            std::lock_guard lock(registryMutex());
            if (!live().count(this)) {
                ++lateWakeUps;
                return;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_condition.notify_one();
    }

    static inline std::atomic<int> lateWakeUps { 0 };

private:
    static std::mutex& registryMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<const void*>& live()
    {
        static std::set<const void*> sources;
        return sources;
    }
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken { false };
};

// The window system puts its own event source in when it opens (and tests
// put the headless one back), while workers already hand results to the
// main thread: none of them wakes a source that was replaced and is gone.
TEST_F(RunLoopTest, WorkersPostingWhileTheEventSourceIsReplacedNeverWakeOneThatIsGone)
{
    TrackedEventSource::lateWakeUps = 0;
    std::atomic<bool> stop { false };
    std::atomic<int> ran { 0 };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            while (!stop)
                dispatchMain([&] { ++ran; });
        });
    // Until the workers have had 3,000 tasks run, however late busy cores start them.
    for (int i = 0; i < 3000 || ran < 3000; ++i) {
        if (i % 2 == 0)
            RunLoop::main().setEventSource(std::make_shared<TrackedEventSource>());
        else
            RunLoop::main().resetForTesting();
        RunLoop::main().runOnce(RunLoopMode::Default, 0);
    }
    stop = true;
    for (auto& worker : workers)
        worker.join();
    RunLoop::main().setEventSource(nullptr);
    RunLoop::main().runOnce(RunLoopMode::Default, 0);
    EXPECT_EQ(TrackedEventSource::lateWakeUps.load(), 0);
    EXPECT_GT(ran.load(), 0);
}

// A task that runs the loop itself (a menu tracking the mouse, a drag, a
// wait for an answer) holds up none of the tasks posted before it ran:
// they run in the inner loop, in the order they were posted, and once each.
TEST_F(RunLoopTest, TaskRunningANestedLoopHoldsUpNoOtherPostedTask)
{
    std::vector<std::string> ran;
    bool innerLoopSawTheOthers = false;
    dispatchMain([&] {
        ran.push_back("nested");
        innerLoopSawTheOthers = RunLoop::main().runUntil([&] { return ran.size() == 3; }, 5);
    });
    dispatchMain([&] { ran.push_back("first after"); });
    dispatchMain([&] { ran.push_back("second after"); });
    ASSERT_TRUE(waitUntil([&] { return ran.size() >= 3; }, 10));
    EXPECT_TRUE(innerLoopSawTheOthers);
    EXPECT_EQ(ran, (std::vector<std::string> { "nested", "first after", "second after" }));
}

TEST_F(RunLoopTest, StalledNetworkWorkNeverHoldsUpTheDeviceListsOrTheMediaSignalling)
{
    // Every network worker waits, as on exchanges that hang until their timeout.
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    for (int i = 0; i < 8; ++i)
        dispatchBackground(
            [&] {
                std::unique_lock lock(mutex);
                release.wait(lock, [&] { return released; });
            },
            BackgroundWork::Network);

    std::atomic<int> finished { 0 };
    dispatchBackground([&] { ++finished; }, BackgroundWork::Devices);
    dispatchBackground([&] { ++finished; }, BackgroundWork::General);
    dispatchBackground([&] { ++finished; }, BackgroundWork::MediaSignalling);
    EXPECT_TRUE(waitUntil([&] { return finished.load() == 3; }, 5));

    {
        std::lock_guard lock(mutex);
        released = true;
    }
    release.notify_all();
    BackgroundQueue::waitUntilEveryQueueIdle();
}

TEST_F(RunLoopTest, ASerialQueueRunsItsTasksOneAtATimeInOrderAndOutlivesItsCaller)
{
    std::vector<int> order;
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    {
        auto queue = SerialQueue::create("com.example.serial");
        EXPECT_EQ(queue->label(), "com.example.serial");
        for (int i = 0; i < 20; ++i)
            queue->async([&, i] {
                if (++running > 1)
                    overlapped = true;
                order.push_back(i);
                std::this_thread::yield();
                --running;
            });
    }
    BackgroundQueue::waitUntilEveryQueueIdle();
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

// Ends a wait of the main loop that nothing else ended within a bound no
// working machine reaches, by both roads (a watched pipe and a post), and
// says whether it had to: a wait that only it ended has failed.
class LoopWaitGuard {
public:
    LoopWaitGuard()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            ADD_FAILURE() << "no pipe for the guard";
        RunLoop::main().watchDescriptor(m_pipe[0], [this] {
            char byte;
            while (::read(m_pipe[0], &byte, 1) > 0) {
            }
        });
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_condition.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; }))
                return;
            m_fired = true;
            char byte = 1;
            [[maybe_unused]] auto written = ::write(m_pipe[1], &byte, 1);
            dispatchMain([] { });
        });
    }
    ~LoopWaitGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_condition.notify_all();
        m_thread.join();
        RunLoop::main().stopWatchingDescriptor(m_pipe[0]);
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    bool fired() const { return m_fired; }

private:
    int m_pipe[2] { -1, -1 };
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_done { false };
    std::atomic<bool> m_fired { false };
    std::thread m_thread;
};

// While the loop watches a descriptor (the stop signals' in the program), a
// wait with nothing due ends as soon as the descriptor can be read, its
// function running on the main thread, and a worker's post still ends one.
TEST_F(RunLoopTest, AWaitEndsForAWatchedDescriptorAndStillForAPost)
{
    auto& loop = RunLoop::main();
    LoopWaitGuard guard;
    std::vector<std::string> seen;
    int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    ASSERT_GE(timer, 0);
    loop.watchDescriptor(timer, [&] {
        std::uint64_t expirations = 0;
        [[maybe_unused]] auto drained = ::read(timer, &expirations, sizeof expirations);
        seen.push_back(std::string("descriptor") + (loop.isMainThread() ? "" : " off the main thread")
            + (guard.fired() ? " after the guard" : ""));
    });
    // Readable once the loop is most likely waiting already.
    itimerspec soon {};
    soon.it_value.tv_nsec = 50'000'000;
    ASSERT_EQ(::timerfd_settime(timer, 0, &soon, nullptr), 0);
    loop.runOnce(RunLoopMode::Default, 3600);

    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dispatchMain([&] { seen.push_back(std::string("post") + (guard.fired() ? " after the guard" : "")); });
    });
    loop.runOnce(RunLoopMode::Default, 3600);
    worker.join();
    loop.stopWatchingDescriptor(timer);
    ::close(timer);
    EXPECT_EQ(seen, (std::vector<std::string> { "descriptor", "post" }));
}

} // namespace
