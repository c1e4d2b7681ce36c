#include "platform/foundation/IgnoredAtStart.h"
#include "platform/foundation/SpawnSignals.h"
#include "platform/ui/Workspace.h"
#include "tests/support/ProcessFixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The standard signals as /proc shows them; the C library keeps the real-time ones it uses itself.
constexpr unsigned long long kStandard = (1ULL << 31) - 1;

unsigned long long maskOf(const std::vector<int>& signals)
{
    unsigned long long mask = 0;
    for (int number : signals)
        mask |= 1ULL << (number - 1);
    return mask;
}

// The stop signals blocked, as the client has them in every thread, and
// `ignored` ignored, while it lives.
class ClientSignalState {
public:
    explicit ClientSignalState(std::vector<int> ignored)
        : m_ignored(std::move(ignored))
        , m_before(m_ignored.size())
    {
        sigset_t stops;
        sigemptyset(&stops);
        for (int number : { SIGTERM, SIGINT, SIGHUP })
            sigaddset(&stops, number);
        ::pthread_sigmask(SIG_BLOCK, &stops, &m_mask);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (std::size_t i = 0; i < m_ignored.size(); ++i)
            ::sigaction(m_ignored[i], &ignore, &m_before[i]);
    }
    ~ClientSignalState()
    {
        for (std::size_t i = 0; i < m_ignored.size(); ++i)
            ::sigaction(m_ignored[i], &m_before[i], nullptr);
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    ClientSignalState(const ClientSignalState&) = delete;
    ClientSignalState& operator=(const ClientSignalState&) = delete;

private:
    std::vector<int> m_ignored;
    std::vector<struct sigaction> m_before;
    sigset_t m_mask {};
};

class OpenerSignalsTest : public testsupport::ProcessFixture {
protected:
    struct StartedWith {
        unsigned long long blocked { 0 };
        unsigned long long ignored { 0 };
    };

    // A stand-in opener that writes the signal state it started with. Not a
    // shell script: the shell would unblock every signal for itself.
    fs::path standIn()
    {
        fs::path opener = tempDir() / "opener";
        std::ofstream script(opener);
        script << "#!/usr/bin/awk -f\nBEGIN { while ((getline line < \"/proc/self/status\") > 0) if (line ~ /^Sig(Blk|Ign):/) "
               << "print line > \"" << report().string() << ".new\"; close(\"" << report().string() << ".new\"); "
               << "system(\"mv '" << report().string() << ".new' '" << report().string() << "'\") }\n";
        script.close();
        fs::permissions(opener, fs::perms::owner_all);
        return opener;
    }

    // The standard signals the stand-in started with blocked and ignored, once it has said.
    std::optional<StartedWith> standInStartedWith()
    {
        // A bound, not a wait: the report is read as soon as it is there.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(report()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(report());
        std::string blocked;
        std::string ignored;
        in >> blocked >> blocked >> ignored >> ignored;
        if (!in)
            return std::nullopt;
        return StartedWith { std::stoull(blocked, nullptr, 16) & kStandard, std::stoull(ignored, nullptr, 16) & kStandard };
    }

private:
    fs::path report() const { return tempDir() / "signals"; }
};

// The client blocks its stop signals in every thread and may ignore signals
// of its own accord once it runs; the desktop's opener, and the browser it
// starts in turn, begin with nothing blocked and nothing ignored but what
// the client was itself started ignoring (this test program's own record).
TEST_F(OpenerSignalsTest, TheOpenerStartsWithNoSignalBlockedAndNoneIgnoredThatTheClientIgnoresOfItsOwn)
{
    if (!fs::exists("/usr/bin/awk"))
        GTEST_SKIP() << "no awk for the stand-in opener";
    auto opener = standIn();
    bool started = false;
    {
        ClientSignalState client({ SIGHUP, SIGPIPE });
        started = platform::spawnOpener(opener.string(), "https://example.com/update");
    }
    ASSERT_TRUE(started);

    auto startedWith = standInStartedWith();
    ASSERT_TRUE(startedWith) << "no report from the opener";
    unsigned long long ignoredAtStart = 0;
    for (int number = 1; number < 32; ++number) {
        if (number != SIGINT && platform::IgnoredAtStart::ofThisProcess().contains(number))
            ignoredAtStart |= maskOf({ number });
    }
    EXPECT_EQ(startedWith->blocked, 0u);
    EXPECT_EQ(startedWith->ignored, ignoredAtStart);
}

// Started ignoring SIGHUP (under nohup) and SIGINT (in a script's
// background), the client starts its programs with SIGHUP still ignored, as
// the shell's convention has it, and SIGINT at its default, as it takes
// Ctrl-C back for itself. A signal it ignores of its own accord (SIGPIPE)
// and none it was started with is at its default there.
TEST_F(OpenerSignalsTest, AStartedProgramKeepsIgnoringWhatTheClientWasStartedIgnoringButCtrlC)
{
    if (!fs::exists("/usr/bin/awk"))
        GTEST_SKIP() << "no awk for the stand-in program";
    auto program = standIn().string();
    pid_t pid = -1;
    int result = -1;
    {
        ClientSignalState client({ SIGHUP, SIGINT, SIGPIPE });
        platform::SpawnSignals signals { platform::IgnoredAtStart({ SIGHUP, SIGINT }) };
        char* argv[] = { program.data(), nullptr };
        result = ::posix_spawn(&pid, argv[0], nullptr, signals.attributes(), argv, environ);
    }
    ASSERT_EQ(result, 0);

    auto startedWith = standInStartedWith();
    ASSERT_TRUE(startedWith) << "no report from the stand-in";
    EXPECT_EQ(startedWith->blocked, 0u);
    EXPECT_EQ(startedWith->ignored, maskOf({ SIGHUP }));
    ::waitpid(pid, nullptr, 0);
}

} // namespace
