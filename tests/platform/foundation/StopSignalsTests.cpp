#include "platform/foundation/IgnoredAtStart.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopSignals.h"
#include "tests/support/ProcessFixture.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheckerBuiltIn = true;
#else
constexpr bool kLeakCheckerBuiltIn = false;
#endif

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

    // Whether the calling thread blocks `signal`.
    static bool blocks(int signal)
    {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, signal) == 1;
    }
};

// Ignores `signals` in this process while it lives, as a program started ignoring them has them.
class Ignoring {
public:
    explicit Ignoring(std::vector<int> signals)
        : m_signals(std::move(signals))
        , m_before(m_signals.size())
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (std::size_t i = 0; i < m_signals.size(); ++i)
            ::sigaction(m_signals[i], &ignore, &m_before[i]);
    }
    ~Ignoring()
    {
        for (std::size_t i = 0; i < m_signals.size(); ++i)
            ::sigaction(m_signals[i], &m_before[i], nullptr);
    }
    Ignoring(const Ignoring&) = delete;
    Ignoring& operator=(const Ignoring&) = delete;

private:
    std::vector<int> m_signals;
    std::vector<struct sigaction> m_before;
};

// A signal that comes while the program starts, before its loop runs, waits
// (it neither ends the process nor is lost) and is handed over in the loop's
// first turn. Raised on this thread, as a signal for the process could reach
// another of the test program's threads, which do not block it.
TEST_F(StopSignalsTest, SignalsThatCameBeforeTheLoopRanAreHandedOverInItsFirstTurn)
{
    const std::vector<std::vector<int>> cases = { { SIGTERM }, { SIGINT }, { SIGHUP }, { SIGHUP, SIGTERM } };
    for (const auto& sent : cases) {
        StopSignals signals { IgnoredAtStart() };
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
TEST_F(StopSignalsTest, CtrlCTheProgramWasStartedIgnoringIsTakenAndTheMaskIsPutBackAfter)
{
    Ignoring ignoring({ SIGINT });
    {
        StopSignals signals { IgnoredAtStart({ SIGINT }) };
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(takenInOneTurn(signals), std::vector<int> { SIGINT });
    }
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        EXPECT_FALSE(blocks(number)) << StopSignals::name(number);
}

// Any other stop signal the program was started ignoring (SIGHUP under
// nohup) stays ignored: not blocked, so the system drops it when it comes,
// and never read. The others are taken as ever.
TEST_F(StopSignalsTest, AnotherStopSignalTheProgramWasStartedIgnoringStaysIgnored)
{
    const std::vector<std::vector<int>> cases = { { SIGHUP }, { SIGTERM }, { SIGHUP, SIGINT, SIGTERM } };
    for (const auto& ignored : cases) {
        Ignoring ignoring(ignored);
        auto wasIgnored = [&](int number) { return std::find(ignored.begin(), ignored.end(), number) != ignored.end(); };
        StopSignals signals { IgnoredAtStart(ignored) };
        std::vector<int> expected;
        // Raised in the order a signalfd hands pending signals over.
        for (int number : { SIGHUP, SIGINT, SIGTERM }) {
            SCOPED_TRACE(std::string(StopSignals::name(number)) + (wasIgnored(number) ? ", ignored at start" : ""));
            const bool taken = number == SIGINT || !wasIgnored(number);
            EXPECT_EQ(signals.takes(number), taken);
            EXPECT_EQ(blocks(number), taken);
            ASSERT_EQ(::raise(number), 0);
            if (taken)
                expected.push_back(number);
        }
        EXPECT_EQ(takenInOneTurn(signals), expected);
    }
}

// Blocks that nothing points to any more, as a leak leaves them: their
// addresses are kept only scrambled.
volatile std::uintptr_t scrambledAddresses = 0;
[[gnu::noinline]] void leakMemory()
{
    for (int i = 0; i < 16; ++i)
        scrambledAddresses = scrambledAddresses ^ (reinterpret_cast<std::uintptr_t>(std::malloc(64)) * 7);
}

// A program's end by a stop signal, in a process of its own: a line left in
// a stream's buffer (as output to a file or pipe stays), an exit handler of
// the program's own, then exit. A second stop signal comes on the way out.
void endByAStopSignal(bool leaking)
{
    StopSignals signals { IgnoredAtStart() };
    static FILE* buffered = ::fdopen(::dup(STDERR_FILENO), "w");
    std::setvbuf(buffered, nullptr, _IOFBF, 1 << 12);
    std::atexit([] { std::fputs("the program's own exit handler ran\n", buffered); });
    std::fputs("written before the end\n", buffered);
    if (leaking)
        leakMemory();
    StopSignals::endProgramBy(SIGTERM);
    StopSignals::endProgramBy(SIGINT);
    std::exit(0);
}

// Ended by a stop signal, a program's exit runs whole, its exit handlers and
// the flush of what its streams hold included, and only then does it end by
// the first signal, as its parent sees.
TEST(StopSignalsEnd, TheProgramsExitRunsWholeAndItThenEndsByTheFirstSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endByAStopSignal(false), ::testing::KilledBySignal(SIGTERM),
        "written before the end\n(.|\n)*the program's own exit handler ran");
}

// The sanitizer build's leak checker runs at exit, after the point where
// such a program ends by its signal: it checks and reports before.
TEST(StopSignalsEnd, TheLeakCheckerStillReportsAProgramEndingByASignal)
{
    const char* options = std::getenv("ASAN_OPTIONS");
    if (!kLeakCheckerBuiltIn || (options && std::strstr(options, "detect_leaks=0")))
        GTEST_SKIP() << "no leak checker in this build or run";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endByAStopSignal(true), [](int) { return true; }, "LeakSanitizer: detected memory leaks");
}

} // namespace
