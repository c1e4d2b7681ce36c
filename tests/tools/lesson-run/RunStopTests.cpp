// How a run ends when its start fails, when its client ends, and when a
// stop signal comes during its set-up or build: every program of it ends,
// the step's own children too, the run says why in its own words and with
// no shell fault, and the next run starts.
#include "tests/tools/lesson-run/RunCommandFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace runcommand;
using runscripts::hasExited;
using runscripts::textOf;

class RunStopTest : public RunCommandTest {
protected:
    void SetUp() override
    {
        RunCommandTest::SetUp();
        // A program of a step's: it records itself, so that the test can
        // tell whether it outlived the run.
        writeProgram(tempDir() / "bin/held-program", recordsItself(programsFile()) + "exec sleep 600");
    }
    // The stand-ins as SetUp() makes them, each recording itself.
    void standInsAsUsual()
    {
        const std::string steps = "'" + stepsFile().string() + "'";
        writeProgram(checkout() / "scripts/setup.sh", "echo setup >>" + steps);
        writeProgram(tempDir() / "bin/cmake", "echo cmake >>" + steps);
        writeProgram(tempDir() / "bin/mosquitto", recordsItself(programsFile()) + "exec sleep 600");
        writeProgram(tempDir() / "bin/janus", recordsItself(programsFile()) + "exec sleep 600");
        writeProgram(checkout() / "build/app/lesson-client", recordsItself(clientsFile()) + "exec sleep 600");
        const auto service = checkout() / "build/tools/lesson-service/lesson-service";
        std::filesystem::remove(service);
        std::filesystem::create_symlink(LESSON_SERVICE_PROGRAM, service);
    }
    // Every program the stand-ins recorded has ended.
    bool everyRecordedProgramEnded() const
    {
        return allEnded(recordedProcesses(programsFile())) && allEnded(recordedProcesses(clientsFile()));
    }
};

// A start that fails at any step ends the run with status 1 and says which
// step failed; a client that ends ends the run with its status. Either way
// nothing of the run is left, the lesson service does not answer, and the
// next run starts.
TEST_F(RunStopTest, AFailedStartOrTheClientsEndStopsTheRunWhole)
{
    const int brokerPort = m_serverPorts.broker;
    const auto service = checkout() / "build/tools/lesson-service/lesson-service";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int status;
        const char* said;
    } cases[] = {
        { "the set-up fails", [&] { writeProgram(checkout() / "scripts/setup.sh", "echo setup: no packages >&2\nexit 1"); }, 1,
            "run: the set-up failed (exit status 1); the lesson's servers are not started" },
        { "the build fails",
            [&] { writeProgram(tempDir() / "bin/cmake", "case \"$*\" in *--build*) echo build: an error >&2; exit 2;; esac"); }, 1,
            "run: the build failed (exit status 2); the lesson's servers are not started" },
        { "the lesson service cannot start",
            [&] {
                std::filesystem::remove(service);
                writeProgram(service, "echo lesson-service: cannot read the lesson >&2\nexit 3");
            },
            1, "run: the local lesson service did not start (see its message above); the client is not started" },
        { "the broker stops at start",
            [&] {
                // Its port answers nothing: the stand-in's end is what the run sees.
                m_serverPorts.broker = testsupport::freeLoopbackPort();
                writeProgram(tempDir() / "bin/mosquitto", recordsItself(programsFile()) + "echo broker: a wrong setting\nexit 1");
            },
            1, "run: the broker stopped at start; the end of its log" },
        { "the client ends", [&] { writeProgram(checkout() / "build/app/lesson-client", recordsItself(clientsFile()) + "exit 0"); }, 0,
            "run: message broker on" },
        { "the client fails", [&] { writeProgram(checkout() / "build/app/lesson-client", recordsItself(clientsFile()) + "exit 7"); }, 7,
            "run: message broker on" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        standInsAsUsual();
        m_serverPorts.broker = brokerPort;
        row.arrange();
        startRun(m_run, row.what);
        // Generous: only a run that goes on fails this.
        ASSERT_TRUE(waitUntil([&] { return hasExited(m_run); }, 60)) << textOf(outputOf(row.what));
        const auto status = m_run.waitForExit();
        const auto said = textOf(outputOf(row.what));
        ASSERT_TRUE(status);
        EXPECT_EQ(shellStatusOf(*status), row.status) << said;
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        EXPECT_TRUE(waitUntil([&] { return everyRecordedProgramEnded(); }, 30)) << "a program of the run outlived it\n" << said;
        EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort));
        EXPECT_EQ(said.find("ended unexpectedly"), std::string::npos) << said;
        EXPECT_EQ(shellFaultIn(said), "") << said;
    }
    standInsAsUsual();
    m_serverPorts.broker = brokerPort;
    startRun(m_run, "next");
    EXPECT_TRUE(waitUntilServing(m_run, "next")) << textOf(outputOf("next"));
}

// SIGTERM (an editor's stop button, `kill`) or a hang-up sent to the run
// while it sets up or builds ends the step whole, with what it started (a
// build's compilers), not only the step's first program: the next run
// then never builds beside a build left running. Also a program the step
// started in a process group of its own (ninja gives each command one),
// which a signal to the step's group misses.
TEST_F(RunStopTest, AStopSignalDuringTheSetUpOrTheBuildEndsTheStepWhole)
{
    const std::string holds = recordsItself(programsFile()) + "held-program &\nwait";
    const std::string holdsInAGroupOfItsOwn = recordsItself(programsFile()) + "setsid held-program &\nwait";
    struct Step {
        const char* name;
        std::function<void()> arrange;
    } steps[] = {
        { "set-up", [&] { writeProgram(checkout() / "scripts/setup.sh", holds); } },
        { "build", [&] { writeProgram(tempDir() / "bin/cmake", "case \"$*\" in *--build*) " + holds + ";; esac"); } },
        { "build with a program in a group of its own",
            [&] { writeProgram(tempDir() / "bin/cmake", "case \"$*\" in *--build*) " + holdsInAGroupOfItsOwn + ";; esac"); } },
    };
    for (int signal : { SIGTERM, SIGHUP }) {
        for (const auto& step : steps) {
            const std::string how = std::string(step.name) + " " + sigabbrev_np(signal);
            SCOPED_TRACE(how);
            std::filesystem::remove(programsFile());
            standInsAsUsual();
            step.arrange();
            startRun(m_run, how);
            // The step and the program it started are there.
            ASSERT_TRUE(waitUntil([&] { return recordedProcesses(programsFile()).size() == 2 || hasExited(m_run); }, 60))
                << textOf(outputOf(how));
            ASSERT_FALSE(hasExited(m_run)) << textOf(outputOf(how));

            m_run.signal(signal);
            // Generous: only a run that goes on fails this.
            ASSERT_TRUE(waitUntil([&] { return hasExited(m_run); }, 60)) << textOf(outputOf(how));
            const auto status = m_run.waitForExit();
            const auto said = textOf(outputOf(how));
            ASSERT_TRUE(status);
            EXPECT_EQ(shellStatusOf(*status), 128 + signal) << said;
            // Gone by the time the run has ended, not some time after.
            EXPECT_TRUE(everyRecordedProgramEnded()) << "a program of the " << step.name << " outlived the run\n" << said;
            EXPECT_EQ(shellFaultIn(said), "") << said;
        }
    }
}

// A step that ends leaving a program of its own running (a build tool's
// server, a set-up's helper) does not leave it beside the lesson: it has the
// stop's deadline to end by itself, and is ended then.
TEST_F(RunStopTest, AProgramAStepLeftRunningIsEndedBeforeTheRunGoesOn)
{
    m_moreEnvironment = { "LESSON_STOP_SECONDS=1" };
    writeProgram(checkout() / "scripts/setup.sh", "held-program &\nexit 0");
    startRun(m_run, "left running");
    ASSERT_TRUE(waitUntilServing(m_run, "left running")) << textOf(outputOf("left running"));
    const auto left = recordedProcesses(programsFile());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left.front().isRunning()) << "the set-up's program runs beside the lesson";
}

// The stop's deadline is what a person would type: "1.5" is a second and a
// half; anything else is refused plainly before the run starts anything.
TEST_F(RunStopTest, AStopDeadlineThatIsNoNumberOfSecondsIsRefusedBeforeAnythingStarts)
{
    for (const char* deadline : { "soon", "-1", "1,5", "5s" }) {
        SCOPED_TRACE(deadline);
        m_moreEnvironment = { std::string("LESSON_STOP_SECONDS=") + deadline };
        startRun(m_run, deadline);
        ASSERT_TRUE(waitUntil([&] { return hasExited(m_run); }, 60)) << textOf(outputOf(deadline));
        const auto status = m_run.waitForExit();
        const auto said = textOf(outputOf(deadline));
        ASSERT_TRUE(status);
        EXPECT_EQ(shellStatusOf(*status), 2) << said;
        EXPECT_NE(said.find(std::string("run: LESSON_STOP_SECONDS is the seconds each program has to end before it is killed, such as "
                                        "5 or 1.5 (up to 3600); not '")
                      + deadline + "'"),
            std::string::npos)
            << said;
        EXPECT_EQ(textOf(stepsFile()), "") << "the run set up or built";
    }
}

} // namespace
