#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopSignals.h"
#include "tests/support/ProcessFixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <vector>

using namespace platform;

namespace {

class StopSignalsTest : public testsupport::ProcessFixture {
protected:
    // The signals taken in one turn of the main loop, each checked to come on the main thread.
    static std::vector<int> takenInOneTurn(StopSignals& signals)
    {
        std::vector<int> taken;
        signals.deliverTo([&taken](int number) {
            EXPECT_TRUE(RunLoop::main().isMainThread());
            taken.push_back(number);
        });
        RunLoop::main().runOnce();
        return taken;
    }
};

// A signal that comes while the program starts, before its loop runs, waits
// (it neither ends the process nor is lost) and is handed over in the loop's
// first turn. Raised on this thread, as a signal for the process could reach
// another of the test program's threads, which do not block it.
TEST_F(StopSignalsTest, SignalsThatCameBeforeTheLoopRanAreHandedOverInItsFirstTurn)
{
    const std::vector<std::vector<int>> cases = { { SIGTERM }, { SIGINT }, { SIGHUP }, { SIGHUP, SIGTERM } };
    for (const auto& sent : cases) {
        StopSignals signals;
        ASSERT_TRUE(signals.isTaking());
        for (int number : sent)
            ASSERT_EQ(::raise(number), 0);
        EXPECT_EQ(takenInOneTurn(signals), sent);
    }
}

// Started ignoring SIGINT (in a script's background), the program still takes
// it. Once the object goes, the thread's mask is as it was: an entry that ends
// early (a second start handing its link over) leaves no signal blocked for
// whatever runs after it and the programs it starts.
TEST_F(StopSignalsTest, ASignalTheProgramWasStartedIgnoringIsTakenAndTheMaskIsPutBackAfter)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
    {
        StopSignals signals;
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(takenInOneTurn(signals), std::vector<int> { SIGINT });
    }
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        EXPECT_FALSE(sigismember(&mask, number)) << StopSignals::name(number);
    ::sigaction(SIGINT, &before, nullptr);
}

} // namespace
