// The run's supervisor of the lesson service, through the launcher's
// `supervise` mode: the supervisor the run uses, alone, stopped by a signal
// as the run is.
#include "tests/tools/lesson-run/RunScripts.h"

#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LoopbackPort.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/process/KnownProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

namespace {

using runscripts::countOf;
using runscripts::textOf;
using testsupport::KnownProcess;

class ServiceSupervisorTest : public testsupport::ProcessFixture {
protected:
    // The supervisor over `command`, its own lines and the command's in
    // output(), the command's in serviceLog(); `options`: the supervisor's
    // ("--quick-ends", "3", ...). With `interruptIgnored`, it starts with
    // Ctrl-C ignored, as in the background of a script. Every program has
    // a second to stop.
    void supervise(const std::vector<std::string>& command, const std::string& ready,
        const std::vector<std::string>& options = {}, bool interruptIgnored = false)
    {
        std::vector<std::string> arguments { LESSON_RUN_PROGRAM, "supervise", "lesson service", serviceLog().string(), ready };
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("--");
        arguments.insert(arguments.end(), command.begin(), command.end());
        auto settings = testsupport::environmentWithout({ "LESSON_STOP_SECONDS=" });
        settings.push_back("LESSON_STOP_SECONDS=1");
        runscripts::InterruptAsFromATerminal interrupt(interruptIgnored);
        ASSERT_TRUE(m_supervisor.start({ arguments, settings, -1, -1, -1, tempDir() / "supervisor.out" }));
    }
    std::filesystem::path serviceLog() const { return tempDir() / "service.log"; }
    std::string output() const { return textOf(tempDir() / "supervisor.out"); }
    // The supervised program, as a child of the supervisor; nothing while there is none.
    std::optional<KnownProcess> serviceProcess() const
    {
        auto found = serviceAndSupervisor();
        return found ? std::optional(found->first) : std::nullopt;
    }
    std::optional<std::pair<KnownProcess, KnownProcess>> serviceAndSupervisor() const
    {
        for (pid_t child : runscripts::childrenOf(m_supervisor.pid()))
            if (runscripts::commandNameOf(child) == "lesson-service") {
                auto service = KnownProcess::of(child);
                auto supervisor = KnownProcess::of(m_supervisor.pid());
                if (service && supervisor)
                    return std::pair(*service, *supervisor);
            }
        return std::nullopt;
    }
    // How the supervisor ended, once collected; its status as a shell gives it, -1 before.
    int supervisorStatus() const
    {
        auto status = m_supervisor.exitStatus();
        if (!status)
            return -1;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    // The real service on a free port, under the supervisor.
    int superviseService(bool interruptIgnored = false)
    {
        int port = testsupport::freeLoopbackPort();
        EXPECT_NE(port, 0);
        supervise({ LESSON_SERVICE_PROGRAM, "--lesson", (runscripts::sourceDir() / "tools/lesson-service/sample-lesson.json").string(),
                      "--listen", "127.0.0.1", "--port", std::to_string(port) },
            "^lesson-service: port", {}, interruptIgnored);
        return port;
    }
    bool answersOn(int port) const { return runscripts::serviceAnswersOn(port); }

    testsupport::ChildProcess m_supervisor;
};

// Killed outright, the service is started again on its port and says so;
// the run's stop then ends it without a restart and leaves nothing running.
TEST_F(ServiceSupervisorTest, StartsTheKilledServiceAgainOnItsPortAndEndsItWithTheRun)
{
    int port = superviseService();
    ASSERT_TRUE(waitUntil([&] { return countOf(textOf(serviceLog()), "lesson-service: port") == 1; }, 60)) << output();
    auto first = serviceProcess();
    ASSERT_TRUE(first);
    EXPECT_TRUE(answersOn(port));

    ASSERT_TRUE(first->signal(SIGKILL));
    ASSERT_TRUE(waitUntil([&] { return output().find("run: the lesson service serves again") != std::string::npos; }, 60))
        << output();
    EXPECT_NE(output().find("run: the lesson service ended unexpectedly (killed by SIGKILL); starting it again with the same files"),
        std::string::npos)
        << output();
    EXPECT_EQ(countOf(textOf(serviceLog()), "lesson-service: port " + std::to_string(port)), 2u) << textOf(serviceLog());
    auto second = serviceProcess();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(answersOn(port));

    m_supervisor.signal(SIGTERM);
    // Generous: only a supervisor that does not end the service fails this.
    ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << output();
    EXPECT_EQ(supervisorStatus(), 0) << output();
    EXPECT_EQ(countOf(output(), "ended unexpectedly"), 1u) << output();
    EXPECT_FALSE(second->isRunning()) << "the service outlived the run";
    EXPECT_FALSE(answersOn(port));
}

// Where the run that starts the supervisor was started: from a terminal, or
// in the background of a script, where Ctrl-C is ignored from the start.
struct WhereTheRunStarted {
    const char* how;
    bool interruptIgnored;
};
constexpr WhereTheRunStarted kWhereTheRunStarted[] = { { "from a terminal", false }, { "in the background of a script", true } };

// Ctrl-C in the run's terminal reaches the supervisor and the service
// together: the service's end is the run's stop, not a crash to mend. So it
// is where the supervisor ignores Ctrl-C (the run started in the background
// of a script) and only the service, which takes it back, ends of it.
TEST_F(ServiceSupervisorTest, EndsWithTheServiceWhenCtrlCReachesBoth)
{
    for (const auto& row : kWhereTheRunStarted) {
        SCOPED_TRACE(row.how);
        std::filesystem::remove(tempDir() / "supervisor.out");
        int port = superviseService(row.interruptIgnored);
        ASSERT_TRUE(waitUntil([&] { return countOf(output(), "lesson-service: port") == 1; }, 60)) << output();
        auto found = serviceAndSupervisor();
        ASSERT_TRUE(found);
        auto [service, supervisor] = *found;

        // The supervisor first: the service, when it ends, has ended for this.
        ASSERT_TRUE(supervisor.signal(SIGINT));
        ASSERT_TRUE(service.signal(SIGINT));
        // Generous: only a supervisor that goes on fails this.
        ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << output();
        EXPECT_EQ(supervisorStatus(), 0) << output();
        EXPECT_EQ(output().find("run: "), std::string::npos) << output();
        EXPECT_TRUE(waitUntil([&] { return !service.isRunning(); }, 60)) << "the service outlived the run";
        EXPECT_FALSE(answersOn(port));
    }
}

// A SIGINT sent to the service alone (`kill -INT`), the run going on, is no
// stop of the run: the service is started again on its port, and the
// supervisor says so (the service ends of it with status 130). So it is
// where the supervisor started with Ctrl-C
// ignored (the run in the background of a script).
TEST_F(ServiceSupervisorTest, StartsTheServiceAgainWhenASigintReachesItAlone)
{
    for (const auto& row : kWhereTheRunStarted) {
        SCOPED_TRACE(row.how);
        std::filesystem::remove(tempDir() / "supervisor.out");
        int port = superviseService(row.interruptIgnored);
        ASSERT_TRUE(waitUntil([&] { return countOf(output(), "lesson-service: port") == 1; }, 60)) << output();
        auto first = serviceProcess();
        ASSERT_TRUE(first);

        ASSERT_TRUE(first->signal(SIGINT));
        // Until it serves again or the supervisor gives up: only the first ends this in time.
        ASSERT_TRUE(waitUntil(
            [&] { return output().find("serves again") != std::string::npos || runscripts::hasExited(m_supervisor); },
            60))
            << output();
        EXPECT_NE(output().find("run: the lesson service ended unexpectedly (exit status 130); starting it again with the same files"),
            std::string::npos)
            << output();
        EXPECT_NE(output().find("run: the lesson service serves again"), std::string::npos) << output();
        EXPECT_TRUE(answersOn(port));

        m_supervisor.signal(SIGTERM);
        ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << output();
        EXPECT_EQ(supervisorStatus(), 0) << output();
        EXPECT_FALSE(answersOn(port));
    }
}

// The run's stop ends a service that does not end on SIGTERM (one that
// ignores it, or one that is stopped, as a service hung in its shutdown
// looks) once the stop's deadline has passed, and says that it killed it.
TEST_F(ServiceSupervisorTest, KillsAServiceThatDoesNotEndOnSigtermAfterTheDeadline)
{
    // The stand-in bears the service's name, by which the test finds it; as
    // a server does, the one to stop handles the stop signals (a stopped
    // process that does not would end of them at once).
    const auto standIn = tempDir() / "lesson-service";
    struct Case {
        const char* what;
        const char* signals;
        bool stopped;
    } cases[] = { { "ignoring SIGTERM", "trap '' TERM", false }, { "stopped", "trap 'exit 0' TERM INT HUP", true } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(tempDir() / "supervisor.out");
        std::ofstream(standIn) << "#!/bin/sh\n" << row.signals << "\necho ready\nsetpriv --pdeathsig KILL sleep 600 &\nwait\n";
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
        supervise({ standIn.string() }, "^ready");
        // Once it said so, it has set what it does on the stop signals.
        ASSERT_TRUE(waitUntil([&] { return serviceProcess().has_value() && output().find("ready") != std::string::npos; }, 60))
            << output();
        auto service = *serviceProcess();
        if (row.stopped) {
            ASSERT_TRUE(service.signal(SIGSTOP));
        }

        m_supervisor.signal(SIGTERM);
        // Generous: only a supervisor that waits on the service for ever fails this.
        bool ended = m_supervisor.hasEnded(std::chrono::seconds(60));
        EXPECT_TRUE(ended) << output();
        EXPECT_FALSE(service.isRunning()) << "the service outlived the run";
        EXPECT_NE(output().find("run: the lesson service did not end within 1 s of SIGTERM; killed it (pid "
                      + std::to_string(service.pid()) + ")"),
            std::string::npos)
            << output();
        EXPECT_EQ(supervisorStatus(), 0) << output();
        if (!ended) {
            service.signal(SIGKILL);
            m_supervisor.stop();
        }
    }
}

// The log is the person's: emptied, moved aside or removed while the
// service runs, it changes nothing of what the supervisor knows. A killed
// service is started again, and the log at its place goes on with what the
// service says.
TEST_F(ServiceSupervisorTest, StartsTheKilledServiceAgainWhateverBecameOfItsLog)
{
    const auto rotated = serviceLog().string() + ".1";
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        { "emptied", [&] { std::filesystem::resize_file(serviceLog(), 0); } },
        { "moved aside for a new one",
            [&] {
                std::filesystem::rename(serviceLog(), rotated);
                std::ofstream { serviceLog() };
            } },
        { "removed", [&] { std::filesystem::remove(serviceLog()); } },
    };
    for (const auto& row : cases) {
        for (const auto& file : { serviceLog().string(), rotated, (tempDir() / "supervisor.out").string() })
            std::filesystem::remove(file);
        int port = superviseService();
        // The supervisor passes a line on before it appends it to the log:
        // the log is changed only once it holds the line too.
        ASSERT_TRUE(waitUntil(
            [&] { return countOf(output(), "lesson-service: port") == 1 && countOf(textOf(serviceLog()), "lesson-service: port") == 1; },
            60))
            << row.what << ": " << output();
        auto first = serviceProcess();
        ASSERT_TRUE(first) << row.what;

        row.change();
        ASSERT_TRUE(first->signal(SIGKILL)) << row.what;
        // Until it serves again or gives up: only the first ends this in time.
        ASSERT_TRUE(waitUntil(
            [&] { return output().find("serves again") != std::string::npos || runscripts::hasExited(m_supervisor); },
            60))
            << row.what << ": " << output();
        EXPECT_NE(output().find("run: the lesson service serves again"), std::string::npos) << row.what << ": " << output();
        auto second = serviceProcess();
        EXPECT_TRUE(second) << row.what;
        EXPECT_NE(second, first) << row.what;
        EXPECT_TRUE(answersOn(port)) << row.what;
        EXPECT_EQ(countOf(textOf(serviceLog()), "lesson-service: port " + std::to_string(port)), 1u)
            << row.what << ": " << textOf(serviceLog());

        m_supervisor.signal(SIGTERM);
        ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << row.what << ": " << output();
        EXPECT_EQ(supervisorStatus(), 0) << row.what << ": " << output();
    }
}

// A command that cannot start is not started again (the run reports it), and
// one that keeps ending at once is started again after growing pauses, then
// given up with a plain message.
TEST_F(ServiceSupervisorTest, GivesUpOnACommandThatCannotStartOrKeepsEndingAtOnce)
{
    const auto saidOnce = (tempDir() / "said-ready-late-once").string();
    const std::string lateReadyOnce = "echo starting; if [ -e '" + saidOnce + "' ]; then echo ready; else touch '" + saidOnce
        + "'; (sleep 0.5; echo ready) & fi; exit 3";
    // Each later start says it serves, and ends at once all the same.
    const std::vector<std::string> endingAtOnce {
        "run: the lesson service ended unexpectedly (exit status 3); starting it again with the same files in 0.050 s",
        "run: the lesson service serves again",
        "run: the lesson service ended unexpectedly (exit status 3); starting it again with the same files in 0.100 s",
        "run: the lesson service serves again",
        "run: the lesson service ended 3 times in a row within 30 s of its start (last: exit status 3); not starting it again",
    };
    struct Case {
        const char* what;
        const char* script;
        std::size_t starts;
        std::vector<std::string> said;
    } cases[] = {
        { "never ready", "echo starting; exit 3", 1, {} },
        { "ready, then ending at once", "echo starting; echo ready; exit 3", 3, endingAtOnce },
        // At its first start it says so only after its own end, through a
        // child still writing into its output: it was ready all the same.
        { "ready said just as it ends", lateReadyOnce.c_str(), 3, endingAtOnce },
    };
    for (const auto& row : cases) {
        std::filesystem::remove(serviceLog());
        std::filesystem::remove(tempDir() / "supervisor.out");
        supervise({ "bash", "-c", row.script }, "^ready", { "--quick-ends", "3", "--pause-ms", "50" });
        // Generous: only a supervisor that goes on fails this.
        ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << row.what << ": " << output();
        std::string said = output();
        EXPECT_EQ(supervisorStatus(), 1) << row.what << ": " << said;
        EXPECT_EQ(countOf(textOf(serviceLog()), "starting"), row.starts) << row.what << ": " << said;
        for (const auto& line : row.said)
            EXPECT_NE(said.find(line), std::string::npos) << row.what << ": " << said;
        EXPECT_EQ(countOf(said, "run: "), row.said.size()) << row.what << ": " << said;
    }
}

} // namespace
