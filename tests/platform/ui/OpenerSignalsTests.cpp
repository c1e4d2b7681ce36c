#include "platform/ui/Workspace.h"
#include "tests/support/ProcessFixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class OpenerSignalsTest : public testsupport::ProcessFixture { };

// The client blocks its stop signals in every thread and may have been
// started ignoring some (SIGHUP under nohup, SIGINT in a script's
// background); the desktop's opener, and the browser it starts in turn,
// begin as any program does: nothing blocked, nothing ignored.
TEST_F(OpenerSignalsTest, TheOpenerStartsWithNoSignalBlockedOrIgnored)
{
    if (!fs::exists("/usr/bin/awk"))
        GTEST_SKIP() << "no awk for the stand-in opener";
    // A stand-in opener that writes the signal state it started with. Not a
    // shell script: the shell would unblock every signal for itself.
    fs::path report = tempDir() / "signals";
    fs::path opener = tempDir() / "opener";
    {
        std::ofstream script(opener);
        script << "#!/usr/bin/awk -f\nBEGIN { while ((getline line < \"/proc/self/status\") > 0) if (line ~ /^Sig(Blk|Ign):/) "
               << "print line > \"" << report.string() << ".new\"; close(\"" << report.string() << ".new\"); "
               << "system(\"mv '" << report.string() << ".new' '" << report.string() << "'\") }\n";
    }
    fs::permissions(opener, fs::perms::owner_all);

    sigset_t stops;
    sigemptyset(&stops);
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        sigaddset(&stops, number);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stops, &mask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGHUP, &ignore, &before);
    bool started = platform::spawnOpener(opener.string(), "https://example.com/update");
    ::sigaction(SIGHUP, &before, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ASSERT_TRUE(started);

    // A bound, not a wait: the report is read as soon as it is there.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(report);
    std::string blocked;
    std::string ignored;
    in >> blocked >> blocked >> ignored >> ignored;
    ASSERT_TRUE(in) << "no report from the opener";
    // The standard signals; the C library keeps the real-time ones it uses itself.
    const unsigned long long standard = (1ULL << 31) - 1;
    EXPECT_EQ(std::stoull(blocked, nullptr, 16) & standard, 0u) << blocked;
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & standard, 0u) << ignored;
}

} // namespace
