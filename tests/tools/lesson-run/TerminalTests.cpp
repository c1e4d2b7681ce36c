// The terminal that the run command's tests type at: Ctrl-C and its closing
// reach a shell's jobs as they do from a person's terminal window (the
// foreground group; the shell passing SIGHUP on to every job), and all that
// its programs write is taken while the test looks elsewhere.
#include "tests/support/process/Terminal.h"

#include "tests/support/Eventually.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/process/KnownProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace terminaltests {

using testsupport::eventually;
using testsupport::KnownProcess;
using testsupport::Terminal;

class TerminalTest : public testsupport::ProcessFixture {
protected:
    // The shell's own folder and home, so that nothing of the user's reaches it.
    Terminal::Setup setup() const
    {
        Terminal::Setup setup;
        const char* path = std::getenv("PATH");
        setup.environment = std::vector<std::string> { "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + tempDir().string() };
        setup.workingDirectory = tempDir();
        return setup;
    }
};

// The last part of a long output, for a failure's message.
std::string tailOf(const std::string& text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

enum class Keys { CtrlC, CloseTerminal };

struct JobCase {
    const char* name;
    // Typed at the prompt, then Enter.
    const char* command;
    bool foreground;
    Keys then;
    // The file the job's SIGHUP trap writes; none is looked for when empty.
    const char* hangUpMark;
};

// Traps SIGHUP into a file named by its argument, and waits on a program of
// its own (in its own foreground: its process group is the job's).
constexpr const char* kJobScript = R"(trap 'echo "$$" > "$1.hup"; exit 0' HUP
sleep 600
)";

void PrintTo(const JobCase& job, std::ostream* out) { *out << job.name; }

class TerminalJobTest : public TerminalTest, public ::testing::WithParamInterface<JobCase> { };

// The shell's jobs and what they started, as they are now.
std::vector<KnownProcess> jobsOf(const Terminal& terminal)
{
    auto processes = terminal.sessionProcesses();
    std::erase_if(processes, [&](const KnownProcess& process) { return process.pid() == terminal.shellPid(); });
    return processes;
}

// Whether a job runs `sleep` (what each job here waits on).
bool sleepsIn(const Terminal& terminal)
{
    for (const auto& process : jobsOf(terminal)) {
        std::ifstream name("/proc/" + std::to_string(process.pid()) + "/comm");
        std::string command;
        if (std::getline(name, command) && command == "sleep")
            return true;
    }
    return false;
}

// While it lives, this process ignores Ctrl-C, as a test run in a script's
// background does (and hands that on to what it starts).
class InterruptIgnored {
public:
    InterruptIgnored()
    {
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        ::sigaction(SIGINT, &ignored, &m_before);
    }
    ~InterruptIgnored() { ::sigaction(SIGINT, &m_before, nullptr); }
    InterruptIgnored(const InterruptIgnored&) = delete;
    InterruptIgnored& operator=(const InterruptIgnored&) = delete;

private:
    struct sigaction m_before {};
};

// Whether the processes are all gone (or ended, waiting to be collected).
bool noneRuns(const std::vector<KnownProcess>& processes)
{
    for (const auto& process : processes)
        if (process.isRunning())
            return false;
    return true;
}

TEST_P(TerminalJobTest, KeysReachTheJobsAsFromAPersonsTerminal)
{
    const JobCase& job = GetParam();
    std::ofstream(tempDir() / "job.sh") << kJobScript;
    // As when the tests run in a script's background: the shell and its
    // jobs still take Ctrl-C from the terminal.
    InterruptIgnored ignored;
    Terminal terminal(setup());
    ASSERT_TRUE(terminal.isReady()) << terminal.output();

    ASSERT_TRUE(terminal.type(std::string(job.command) + "\n"));
    // Up once its sleep runs: a script's trap is set by then, and a
    // foreground job has the terminal (or Ctrl-C would reach the shell's
    // line editor instead).
    ASSERT_TRUE(eventually([&] {
        return sleepsIn(terminal) && (!job.foreground || terminal.foregroundGroup() != terminal.shellPid());
    })) << terminal.output();
    const auto jobProcesses = jobsOf(terminal);
    ASSERT_FALSE(jobProcesses.empty());
    const auto shownBefore = terminal.outputLength();

    if (job.then == Keys::CtrlC) {
        ASSERT_TRUE(terminal.interrupt());
        ASSERT_TRUE(terminal.waitFor(Terminal::kPrompt, 30, shownBefore)) << terminal.output();
        // The shell collected the whole job before it prompted again: a
        // script's own program went with it (the group got the signal).
        EXPECT_TRUE(noneRuns(jobProcesses)) << terminal.output();
        EXPECT_EQ(terminal.foregroundGroup(), terminal.shellPid());
        EXPECT_FALSE(terminal.waitForShellEnd(0));
    } else {
        terminal.hangUp();
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(tempDir() / job.hangUpMark); }))
            << terminal.output();
        EXPECT_TRUE(eventually([&] { return noneRuns(jobProcesses); }));
        EXPECT_TRUE(terminal.waitForShellEnd());
    }
}

constexpr JobCase kJobCases[] = {
    { "CtrlCEndsAForegroundProgram", "sleep 600", true, Keys::CtrlC, "" },
    { "CtrlCEndsAForegroundScriptAndWhatItRuns", "bash job.sh interrupted", true, Keys::CtrlC, "" },
    { "ClosingReachesAForegroundScriptsTrap", "bash job.sh foreground", true, Keys::CloseTerminal, "foreground.hup" },
    { "ClosingReachesABackgroundJobsTrap", "bash job.sh background &", false, Keys::CloseTerminal, "background.hup" },
};

INSTANTIATE_TEST_SUITE_P(Jobs, TerminalJobTest, ::testing::ValuesIn(kJobCases),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// A job deaf to the hang-up outlives the shell, and the terminal ends it when
// it goes, as one of its own session.
TEST_F(TerminalTest, EndsWhatTheHangUpLeftOfItsSessionWhenItGoes)
{
    std::vector<KnownProcess> left;
    {
        Terminal terminal(setup());
        ASSERT_TRUE(terminal.isReady()) << terminal.output();
        ASSERT_TRUE(terminal.type("nohup sleep 600 >/dev/null 2>&1 &\n"));
        ASSERT_TRUE(eventually([&] { return sleepsIn(terminal); })) << terminal.output();
        left = jobsOf(terminal);
        terminal.hangUp();
        ASSERT_TRUE(terminal.waitForShellEnd());
        EXPECT_FALSE(noneRuns(left));
    }
    EXPECT_TRUE(noneRuns(left));
}

// Far more than a terminal buffers: the job gets to its end only when the
// terminal is read while the test watches nothing but a file.
TEST_F(TerminalTest, TakesAllAJobWritesWhileTheTestLooksElsewhere)
{
    Terminal terminal(setup());
    ASSERT_TRUE(terminal.isReady()) << terminal.output();
    ASSERT_TRUE(terminal.type("seq 100000 && touch written\n"));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(tempDir() / "written"); }))
        << tailOf(terminal.output());
    EXPECT_TRUE(terminal.waitFor("\r\n99999\r\n100000\r\n")) << tailOf(terminal.output());
    EXPECT_NE(terminal.output().find("1\r\n2\r\n3\r\n"), std::string::npos) << terminal.output().substr(0, 2000);
}

} // namespace terminaltests
