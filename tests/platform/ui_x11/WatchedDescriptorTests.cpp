#include "tests/support/x11/X11Fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

class X11WatchedDescriptorTest : public X11Fixture { };

// On a display the main loop waits on the X connection; a descriptor it
// watches besides (the stop signals' in the program) ends that wait as soon
// as it can be read, when no window event, post or timer would.
TEST_F(X11WatchedDescriptorTest, AWaitOnTheDisplayEndsForAWatchedDescriptor)
{
    settle();
    auto& loop = RunLoop::main();
    // Ends the wait within a bound no working machine reaches, and says so:
    // a wait that only it ended has failed.
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::atomic<bool> guardFired { false };
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (condition.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        guardFired = true;
        dispatchMain([] { });
    });

    std::vector<std::string> seen;
    int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    ASSERT_GE(timer, 0);
    loop.watchDescriptor(timer, [&] {
        std::uint64_t expirations = 0;
        [[maybe_unused]] auto drained = ::read(timer, &expirations, sizeof expirations);
        seen.push_back(guardFired ? "descriptor after the guard" : "descriptor");
    });
    // Readable once the loop is most likely waiting already.
    itimerspec soon {};
    soon.it_value.tv_nsec = 50'000'000;
    ASSERT_EQ(::timerfd_settime(timer, 0, &soon, nullptr), 0);
    loop.runOnce(RunLoopMode::Default, 3600);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    condition.notify_all();
    guard.join();
    loop.stopWatchingDescriptor(timer);
    ::close(timer);
    EXPECT_EQ(seen, std::vector<std::string> { "descriptor" });
}

} // namespace
