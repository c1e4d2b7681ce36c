// The record by which the run's tests signal the processes of a run: a
// process is signalled only while it is provably the one recorded.
#include "tests/support/process/ChildProcess.h"
#include "tests/support/process/KnownProcess.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

namespace {

using testsupport::ChildProcess;
using testsupport::KnownProcess;

// The recorded process is signalled; a record whose id another program has
// now (its start time differs: ids are reused) or no program has signals
// nothing, and that other program runs on.
TEST(KnownProcessTest, SignalsOnlyTheProcessItRecorded)
{
    ChildProcess::Setup sleeping;
    sleeping.arguments = { "sleep", "600" };
    ChildProcess recorded(sleeping);
    ASSERT_TRUE(recorded.isRunning());
    auto record = KnownProcess::of(recorded.pid());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isRunning());

    // The same id, with the start time an earlier holder of it had.
    const KnownProcess earlierHolder(recorded.pid(), record->startTime() - 1);
    EXPECT_FALSE(earlierHolder.isRunning());
    EXPECT_FALSE(earlierHolder.signal(SIGKILL));
    EXPECT_FALSE(recorded.hasEnded(std::chrono::milliseconds(200))) << "a process with a reused id was signalled";

    EXPECT_TRUE(record->signal(SIGTERM));
    auto status = recorded.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;

    // Ended and collected: its id is free for any program.
    EXPECT_FALSE(record->isRunning());
    EXPECT_FALSE(record->signal(SIGKILL));
    EXPECT_FALSE(KnownProcess::of(record->pid()).has_value() && KnownProcess::of(record->pid()) == record);
}

} // namespace
