// The run as a person stops it in a real terminal: Ctrl-C typed at it, or
// the terminal closed, in the lesson, at its set-up (which then has the
// terminal, so that sudo could ask for a password), and where a script runs
// it in its background. The broker here takes a hang-up as "reload its
// configuration" and stays, as the real one does: the run has to end it.
#include "tests/tools/lesson-run/RunCommandFixture.h"

#include "tests/support/process/Terminal.h"

#include <gtest/gtest.h>

namespace {

using namespace runcommand;
using runscripts::countOf;
using runscripts::textOf;
using testsupport::KnownProcess;
using testsupport::Terminal;

class RunInATerminalTest : public RunCommandTest {
protected:
    void SetUp() override
    {
        RunCommandTest::SetUp();
        writeProgram(tempDir() / "bin/mosquitto",
            "trap 'echo reloaded >>\"" + reloadsFile().string() + "\"' HUP\ntrap 'exit 0' TERM\n" + recordsItself(programsFile())
                + "while :; do sleep 0.1; done");
        writeProgram(tempDir() / "bin/janus", recordsItself(programsFile()) + "exec sleep 600");
    }
    std::filesystem::path reloadsFile() const { return tempDir() / "reloads"; }
    std::unique_ptr<Terminal> openTerminal() const
    {
        Terminal::Setup setup;
        setup.environment = scriptEnvironment();
        setup.workingDirectory = checkout();
        return std::make_unique<Terminal>(setup);
    }
};

// Ctrl-C typed or the terminal closed, at each place, ends every program of
// the run (the broker that reloads on a hang-up too), says so on Ctrl-C with
// Ctrl-C's status, prints no shell fault, and the next run starts.
TEST_F(RunInATerminalTest, CtrlCOrAClosedTerminalEndsTheRunWhole)
{
    enum class Where { lesson, setUp, scriptsBackground };
    enum class Stop { ctrlC, closedTerminal };
    struct Case {
        const char* name;
        Where where;
        Stop stop;
    } cases[] = {
        { "Ctrl-C in the lesson", Where::lesson, Stop::ctrlC },
        { "terminal closed in the lesson", Where::lesson, Stop::closedTerminal },
        { "Ctrl-C at the set-up", Where::setUp, Stop::ctrlC },
        { "terminal closed at the set-up", Where::setUp, Stop::closedTerminal },
        { "Ctrl-C in a script's background", Where::scriptsBackground, Stop::ctrlC },
        { "terminal closed with the run in a script's background", Where::scriptsBackground, Stop::closedTerminal },
    };
    const std::string setUpAsUsual = "echo setup >>'" + stepsFile().string() + "'";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        writeProgram(checkout() / "scripts/setup.sh",
            row.where == Where::setUp ? "echo set-up reached >>'" + stepsFile().string() + "'\nexec sleep 600" : setUpAsUsual);
        std::filesystem::remove(stepsFile());
        std::filesystem::remove(reloadsFile());
        auto terminal = openTerminal();
        ASSERT_TRUE(terminal->isReady()) << terminal->output();
        const auto run = (checkout() / "scripts/run.sh").string();
        const auto clients = countOf(textOf(clientsFile()), "\n");
        terminal->type(row.where == Where::scriptsBackground ? "bash -c 'bash \"$0\" & wait' " + run + "\n" : "bash " + run + "\n");
        if (row.where == Where::setUp) {
            ASSERT_TRUE(waitUntil([&] { return textOf(stepsFile()).find("set-up reached") != std::string::npos; }, 60))
                << terminal->output();
        } else {
            ASSERT_TRUE(terminal->waitFor("run: message broker on", 60)) << terminal->output();
            ASSERT_TRUE(waitUntil([&] { return countOf(textOf(clientsFile()), "\n") > clients; }, 60)) << terminal->output();
        }
        auto processes = terminal->sessionProcesses();
        std::erase_if(processes, [&](const KnownProcess& process) { return process.pid() == terminal->shellPid(); });
        ASSERT_FALSE(processes.empty());
        const auto outputBefore = terminal->outputLength();

        if (row.stop == Stop::ctrlC) {
            terminal->interrupt();
            EXPECT_TRUE(terminal->waitFor("run: stopped by Ctrl-C", 60, outputBefore)) << terminal->output();
        } else {
            terminal->hangUp();
        }
        // Generous: only programs that outlive the run fail this.
        EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 60)) << "a program of the run outlived it\n" << terminal->output();
        EXPECT_TRUE(allEnded(recordedProcesses(programsFile())) && allEnded(recordedProcesses(clientsFile())))
            << "a program of the run outlived it\n" << terminal->output();
        EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort));
        if (row.stop == Stop::ctrlC && row.where != Where::scriptsBackground) {
            const auto after = terminal->outputLength();
            terminal->type("echo \"the run ended with $?\"\n");
            EXPECT_TRUE(terminal->waitFor("the run ended with 130", 30, after)) << terminal->output();
        }
        const auto said = terminal->output();
        EXPECT_EQ(shellFaultIn(said), "") << said;
        EXPECT_EQ(said.find("ended unexpectedly"), std::string::npos) << said;
    }
    startRun(m_run, "next");
    EXPECT_TRUE(waitUntilServing(m_run, "next")) << textOf(outputOf("next"));
}

} // namespace
