// Process-wide objects are first used from whichever thread needs them: at
// the client's start the login window's layout, the sound server's worker
// and the request preparer all do so at once, and each first use registers
// the object's reset.
#include "platform/foundation/ProcessWide.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kThreads = 8;

// Runs `work(i)` for i in [0, kThreads) on as many threads, all let go at the same moment.
template<typename Work>
void allAtOnce(Work work)
{
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&start, &work, i] {
            start.arrive_and_wait();
            work(i);
        });
    for (auto& thread : threads)
        thread.join();
}

// Registers kThreads * kEach resets from kThreads threads at once, kRounds
// times over, and exits with 0 when every reset of every round was kept
// (ran exactly once), 1 otherwise. Threads that race on the table spoil it
// most surely while it is still small.
[[noreturn]] void registerFromManyThreadsThenExit()
{
    // Threads that insert into one table without its lock may leave it a
    // loop: the process then ends by the alarm rather than hang the run.
    ::alarm(60);
    constexpr int kRounds = 5;
    constexpr int kEach = 100;
    static std::array<std::atomic<int>, kRounds * kThreads * kEach> runs {};
    for (int round = 0; round < kRounds; ++round) {
        int first = round * kThreads * kEach;
        std::vector<std::string> names;
        for (int i = first; i < first + kThreads * kEach; ++i)
            names.push_back("registered from a thread " + std::to_string(i));
        allAtOnce([&](int thread) {
            for (int j = 0; j < kEach; ++j) {
                int index = first + thread * kEach + j;
                platform::ProcessState::registerReset(names[static_cast<std::size_t>(index - first)],
                    [index] { runs[static_cast<std::size_t>(index)]++; });
            }
        });
        for (int i = first; i < first + kThreads * kEach; ++i)
            runs[static_cast<std::size_t>(i)] = 0;
        platform::ProcessState::resetAllForTesting();
        int ranOnce = 0;
        for (int i = first; i < first + kThreads * kEach; ++i)
            ranOnce += runs[static_cast<std::size_t>(i)] == 1;
        if (ranOnce != kThreads * kEach) {
            std::fprintf(stderr, "round %d: %d of %d resets ran once\n", round, ranOnce, kThreads * kEach);
            std::exit(1);
        }
    }
    std::exit(0);
}

// Each time in a fresh process: there its table starts small, and the
// thousands of resets registered stay out of this program's table (there is
// no unregistering), where every later test's reset would run them.
TEST(ProcessStateFromThreads, ResetsRegisteredByManyThreadsAtOnceAreAllKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int process = 0; process < 10 && !HasFailure(); ++process)
        EXPECT_EXIT(registerFromManyThreadsThenExit(), ::testing::ExitedWithCode(0), "") << "process " << process;
}

TEST(ProcessStateFromThreads, AResetThatFirstUsesAnotherObjectRegistersItsReset)
{
    static std::atomic<int> innerRuns { 0 };
    platform::ProcessState::registerReset("outer object", [] {
        platform::ProcessState::registerReset("object first used by a reset", [] { innerRuns++; });
    });
    platform::ProcessState::resetAllForTesting();
    innerRuns = 0;
    platform::ProcessState::resetAllForTesting();
    EXPECT_EQ(innerRuns, 1);
}

// Slow to make, so that every thread asks before the first one has it.
struct SlowToMake {
    SlowToMake()
    {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static inline std::atomic<int> made { 0 };
    int value { 42 };
};

TEST(ProcessStateFromThreads, AnObjectFirstUsedByManyThreadsAtOnceIsMadeOnce)
{
    for (int round = 0; round < 20; ++round) {
        platform::ProcessState::resetAllForTesting();
        SlowToMake::made = 0;
        std::array<std::shared_ptr<SlowToMake>, kThreads> seen;
        allAtOnce([&](int thread) { seen[static_cast<std::size_t>(thread)] = ProcessWide<SlowToMake>::instance("slow to make"); });
        ASSERT_EQ(SlowToMake::made, 1) << "round " << round;
        for (const auto& instance : seen) {
            ASSERT_EQ(instance, seen[0]) << "round " << round;
            EXPECT_EQ(instance->value, 42);
        }
    }
}

} // namespace
