/*
 * Tests processWideSlot: each name keys its own value, made by the given function on first use,
 * and a reset rebuilds it at the same address.
 */
#include "platform/foundation/ProcessWide.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

// Neither copyable nor movable, like a slot that holds a mutex.
struct Counter {
    std::mutex mutex;
    int count { 0 };
};

Counter& counter() { return platform::processWideSlot("test counter", [] { return Counter {}; }); }
std::string& greeting() { return platform::processWideSlot("test greeting", [] { return std::string("hello"); }); }

TEST(ProcessWideSlot, EachCallSiteHasItsOwnValueWhichTheResetMakesAfresh)
{
    // Resetting first clears whatever earlier tests left in these slots.
    platform::ProcessState::resetAllForTesting();
    Counter* first = &counter();
    counter().count = 3;
    greeting() += ", world";
    EXPECT_EQ(counter().count, 3);
    EXPECT_EQ(greeting(), "hello, world");

    // Without this second reset, count would stay 3.
    platform::ProcessState::resetAllForTesting();
    EXPECT_EQ(counter().count, 0);
    EXPECT_EQ(greeting(), "hello");
    EXPECT_EQ(&counter(), first) << "the value is made afresh in the same place";
}

} // namespace
