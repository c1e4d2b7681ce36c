// Process-wide objects are first used from whichever thread needs them: at
// the client's start the login window's layout, the sound server's worker
// and the request preparer all do so at once, and each first use registers
// the object's reset.
#include "platform/foundation/ProcessWide.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

TEST(ProcessStateFromThreads, ResetsRegisteredByManyThreadsAtOnceAreAllKept)
{
    constexpr int kRounds = 30;
    constexpr int kEach = 100;
    // The resets stay registered for the rest of the program: what they count lives as long.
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
        ASSERT_EQ(ranOnce, kThreads * kEach) << "round " << round;
    }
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
