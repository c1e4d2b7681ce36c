// The run as a person stops it in a real terminal: Ctrl-C typed at it, or
// the terminal closed, in the lesson, at its set-up (which then has the
// terminal: the stand-in asks for a password there, as sudo does), and
// where a script runs it in its background; Ctrl-Z and fg at those steps
// and in the build; a loop or list around it; a run under nohup whose
// terminal closes. The broker here takes a hang-up as "reload its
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
    // A set-up that asks for a password on the terminal, as sudo does, notes
    // the answer, and then holds the run at its step.
    void setUpAsksForAPassword() const
    {
        writeProgram(checkout() / "scripts/setup.sh",
            "printf 'password for the set-up: ' >/dev/tty\nread -r answer </dev/tty\necho \"set-up read $answer\" >>'" + stepsFile().string()
                + "'\nexec sleep 600");
    }
    bool setUpRead(const std::string& answer)
    {
        return waitUntil([&] { return textOf(stepsFile()).find("set-up read " + answer) != std::string::npos; }, 60);
    }
    // Until the run's client has started (true), or the wait's bound.
    bool waitUntilJoined(Terminal& terminal, std::size_t clientsBefore, const std::filesystem::path& output = {})
    {
        const auto said = [&] { return output.empty() ? terminal.output() : textOf(output); };
        return waitUntil(
            [&] { return said().find("run: message broker on") != std::string::npos && countOf(textOf(clientsFile()), "\n") > clientsBefore; },
            60);
    }
    // The processes of the terminal's session now, its shell left out.
    static std::vector<KnownProcess> runsProcesses(const Terminal& terminal)
    {
        auto processes = terminal.sessionProcesses();
        std::erase_if(processes, [&](const KnownProcess& process) { return process.pid() == terminal.shellPid(); });
        return processes;
    }
    // The terminal shows `text` at `from` or later, and then the shell's
    // prompt: what is typed from now on goes to the shell's line editor
    // (keys typed ahead of it may be read by what runs before it).
    static bool promptAfter(Terminal& terminal, std::string_view text, std::size_t from, double seconds = 60)
    {
        if (!terminal.waitFor(text, seconds, from))
            return false;
        return terminal.waitFor(Terminal::kPrompt, 30, terminal.output().find(text, from) + text.size());
    }
    // A command typed at the shell's prompt has run: its output (computed,
    // so not the terminal's echo of what was typed) came.
    static bool shellRuns(Terminal& terminal, const std::string& word)
    {
        const auto from = terminal.outputLength();
        terminal.type("echo " + word + "-$((40+2))\n");
        return promptAfter(terminal, word + "-42", from, 30);
    }
    // The run said it stopped on Ctrl-C, the shell is back and shows the
    // run's end as 130, Ctrl-C's.
    static void expectEndedByCtrlC(Terminal& terminal, std::size_t beforeCtrlC)
    {
        ASSERT_TRUE(promptAfter(terminal, "run: stopped by Ctrl-C", beforeCtrlC)) << terminal.output();
        const auto after = terminal.outputLength();
        terminal.type("echo \"the run ended with $?\"\n");
        EXPECT_TRUE(terminal.waitFor("the run ended with 130", 30, after)) << terminal.output();
    }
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
        if (row.where == Where::setUp)
            setUpAsksForAPassword();
        else
            writeProgram(checkout() / "scripts/setup.sh", setUpAsUsual);
        std::filesystem::remove(stepsFile());
        std::filesystem::remove(reloadsFile());
        auto terminal = openTerminal();
        ASSERT_TRUE(terminal->isReady()) << terminal->output();
        const auto run = (checkout() / "scripts/run.sh").string();
        const auto clients = countOf(textOf(clientsFile()), "\n");
        terminal->type(row.where == Where::scriptsBackground ? "bash -c 'bash \"$0\" & wait' " + run + "\n" : "bash " + run + "\n");
        if (row.where == Where::setUp) {
            // The set-up has the terminal: what is typed reaches it.
            ASSERT_TRUE(terminal->waitFor("password for the set-up: ", 60)) << terminal->output();
            terminal->type("secret\n");
            ASSERT_TRUE(setUpRead("secret")) << terminal->output();
        } else {
            ASSERT_TRUE(waitUntilJoined(*terminal, clients)) << terminal->output();
        }
        const auto processes = runsProcesses(*terminal);
        ASSERT_FALSE(processes.empty());
        const auto outputBefore = terminal->outputLength();

        if (row.stop == Stop::ctrlC) {
            terminal->interrupt();
            if (row.where != Where::scriptsBackground)
                expectEndedByCtrlC(*terminal, outputBefore);
            else
                EXPECT_TRUE(terminal->waitFor("run: stopped by Ctrl-C", 60, outputBefore)) << terminal->output();
        } else {
            terminal->hangUp();
        }
        // Generous: only programs that outlive the run fail this.
        EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 60)) << "a program of the run outlived it\n" << terminal->output();
        EXPECT_TRUE(allEnded(recordedProcesses(programsFile())) && allEnded(recordedProcesses(clientsFile())))
            << "a program of the run outlived it\n" << terminal->output();
        EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort));
        const auto said = terminal->output();
        EXPECT_EQ(shellFaultIn(said), "") << said;
        EXPECT_EQ(said.find("ended unexpectedly"), std::string::npos) << said;
    }
    startRun(m_run, "next");
    EXPECT_TRUE(waitUntilServing(m_run, "next")) << textOf(outputOf("next"));
}

// Ctrl-Z stops the run where it is and gives the shell its terminal; fg
// goes on with it, the step that had the terminal getting it back; Ctrl-C
// then ends it whole. At the set-up (which has the terminal, so that what
// Ctrl-Z stops is the set-up alone), in the build and in the lesson. Put in
// the background (bg) at the set-up, the run stops again as the set-up
// reads its terminal there, as any program reading its terminal from the
// background does, and fg then gives the set-up its terminal. At a step,
// nothing of it runs on while the run is stopped: not the build's compiler
// either, which has a process group of its own (as each command of ninja's
// has), so that neither the terminal's stop nor one sent to the step's
// group reaches it; fg, or bg, lets it finish and the run go on.
TEST_F(RunInATerminalTest, CtrlZAndFgThenCtrlCAtAStepOrInTheLesson)
{
    enum class Where { setUp, build, lesson };
    struct Case {
        const char* name;
        Where where;
        bool inTheBackgroundFirst;
    } cases[] = {
        { "at the set-up", Where::setUp, false },
        { "at the set-up, then in the background", Where::setUp, true },
        { "in the build", Where::build, false },
        { "in the build, then in the background", Where::build, true },
        { "in the lesson", Where::lesson, false },
    };
    const auto stopped = [](const KnownProcess& process) {
        auto stat = testsupport::processStat(process.pid());
        return process.isRunning() && stat && stat->state == 'T';
    };
    // A compiler that works until the test lets it finish, in a session (so
    // a process group) of its own, as the build's one command.
    const auto compilerMayFinish = tempDir() / "compiler-may-finish";
    writeProgram(tempDir() / "bin/compiler",
        recordsItself(programsFile()) + "echo compiling >>'" + stepsFile().string() + "'\nwhile [ ! -e '" + compilerMayFinish.string()
            + "' ]; do sleep 0.1; done\necho compiled >>'" + stepsFile().string() + "'");
    const auto steps = [&] { return textOf(stepsFile()); };
    for (const auto& [name, where, inTheBackgroundFirst] : cases) {
        SCOPED_TRACE(name);
        if (where == Where::setUp)
            setUpAsksForAPassword();
        else
            writeProgram(checkout() / "scripts/setup.sh", "true");
        writeProgram(tempDir() / "bin/cmake",
            where == Where::build ? "case \"$*\" in *--build*) setsid compiler & wait;; esac" : "echo cmake >>'" + stepsFile().string() + "'");
        std::filesystem::remove(stepsFile());
        std::filesystem::remove(compilerMayFinish);
        auto terminal = openTerminal();
        ASSERT_TRUE(terminal->isReady()) << terminal->output();
        const auto clients = countOf(textOf(clientsFile()), "\n");
        terminal->type("bash " + (checkout() / "scripts/run.sh").string() + "\n");
        if (where == Where::setUp)
            ASSERT_TRUE(terminal->waitFor("password for the set-up: ", 60)) << terminal->output();
        else if (where == Where::build)
            ASSERT_TRUE(waitUntil([&] { return steps().find("compiling") != std::string::npos; }, 60)) << terminal->output();
        else
            ASSERT_TRUE(waitUntilJoined(*terminal, clients)) << terminal->output();
        auto processes = runsProcesses(*terminal);
        // The compiler has left the terminal's session.
        for (const auto& descendant : KnownProcess::of(runscripts::descendantsOf(terminal->shellPid())))
            if (std::ranges::find(processes, descendant) == processes.end())
                processes.push_back(descendant);

        const auto beforeStop = terminal->outputLength();
        terminal->type("\x1a");
        ASSERT_TRUE(promptAfter(*terminal, "Stopped", beforeStop)) << "Ctrl-Z froze the terminal\n" << terminal->output();
        if (where != Where::lesson) {
            // Looked for anew: what ran at Ctrl-Z may have started more.
            const auto nothingRuns = [&] {
                return std::ranges::all_of(KnownProcess::of(runscripts::descendantsOf(terminal->shellPid())),
                    [&](const KnownProcess& process) { return stopped(process) || !process.isRunning(); });
            };
            EXPECT_TRUE(waitUntil(nothingRuns, 30)) << "a program of the step runs on while the run is stopped\n" << terminal->output();
        }
        EXPECT_TRUE(shellRuns(*terminal, "typed-while-stopped")) << terminal->output();
        if (where == Where::build)
            std::ofstream(compilerMayFinish).close();
        if (inTheBackgroundFirst && where == Where::setUp) {
            terminal->type("bg\n");
            // The set-up reads its terminal from the background: it stops,
            // and the run with it, which the shell then lists as stopped.
            bool listedStopped = false;
            for (int asked = 0; asked < 30 && !listedStopped; ++asked) {
                const auto beforeJobs = terminal->outputLength();
                terminal->type("jobs -l\n");
                listedStopped = terminal->waitFor("Stopped (tty input)", 1, beforeJobs);
            }
            EXPECT_TRUE(listedStopped) << terminal->output();
            ASSERT_TRUE(promptAfter(*terminal, "Stopped (tty input)", beforeStop)) << terminal->output();
        }
        if (inTheBackgroundFirst && where == Where::build) {
            // In the background the build goes on, and the run after it.
            terminal->type("bg\n");
            EXPECT_TRUE(waitUntilJoined(*terminal, clients)) << terminal->output();
            EXPECT_NE(steps().find("compiled"), std::string::npos) << terminal->output();
        }

        const auto beforeFg = terminal->outputLength();
        terminal->type("fg\n");
        // The shell names the job it brings back, then hands it the terminal
        // (Ctrl-C typed before that is the shell's).
        EXPECT_TRUE(terminal->waitFor("scripts/run.sh", 30, beforeFg)) << terminal->output();
        EXPECT_TRUE(waitUntil([&] { return terminal->foregroundGroup() != terminal->shellPid(); }, 30)) << terminal->output();
        if (where == Where::setUp) {
            // The set-up has the terminal again and reads on.
            terminal->type("secret\n");
            EXPECT_TRUE(setUpRead("secret")) << terminal->output();
        }
        if (where == Where::build) {
            // The compiler finishes, and the run goes on to the lesson.
            EXPECT_TRUE(waitUntilJoined(*terminal, clients)) << terminal->output();
            EXPECT_NE(steps().find("compiled"), std::string::npos) << terminal->output();
        }
        // Nothing of the run is left stopped.
        EXPECT_TRUE(waitUntil([&] { return std::ranges::none_of(processes, stopped); }, 30)) << terminal->output();
        const auto beforeCtrlC = terminal->outputLength();
        terminal->interrupt();
        expectEndedByCtrlC(*terminal, beforeCtrlC);
        EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 60)) << "a program of the run outlived it\n" << terminal->output();
        EXPECT_TRUE(allEnded(recordedProcesses(programsFile())) && allEnded(recordedProcesses(clientsFile())))
            << "a program of the run outlived it\n" << terminal->output();
        EXPECT_EQ(shellFaultIn(terminal->output()), "") << terminal->output();
    }
}

// Ctrl-C stops a loop that runs the run, and a list of commands after it,
// not only the run: the shell goes on only with a program that handled
// Ctrl-C itself.
TEST_F(RunInATerminalTest, CtrlCStopsALoopOrListThatRunsTheRun)
{
    const auto run = (checkout() / "scripts/run.sh").string();
    struct Case {
        const char* name;
        std::string command;
    } cases[] = {
        { "a loop", "while :; do bash " + run + "; sleep 2; done\n" },
        { "a list", "bash " + run + "; echo next-$((40+1))\n" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto terminal = openTerminal();
        ASSERT_TRUE(terminal->isReady()) << terminal->output();
        const auto clients = countOf(textOf(clientsFile()), "\n");
        terminal->type(row.command);
        ASSERT_TRUE(waitUntilJoined(*terminal, clients)) << terminal->output();
        const auto processes = runsProcesses(*terminal);
        const auto beforeCtrlC = terminal->outputLength();
        terminal->interrupt();
        EXPECT_TRUE(terminal->waitFor("run: stopped by Ctrl-C", 60, beforeCtrlC)) << terminal->output();
        EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 60)) << "a program of the run outlived it\n" << terminal->output();
        // The prompt is back: what is typed runs (a loop that went on would
        // be running the next run instead).
        EXPECT_TRUE(shellRuns(*terminal, "after-the-run")) << "the loop went on after Ctrl-C\n" << terminal->output();
        EXPECT_EQ(terminal->output().find("next-41"), std::string::npos) << "the list went on after Ctrl-C\n" << terminal->output();
        EXPECT_EQ(countOf(textOf(clientsFile()), "\n"), clients + 1) << "the loop started the run again\n" << terminal->output();
        EXPECT_EQ(shellFaultIn(terminal->output()), "") << terminal->output();
    }
}

// A run started under nohup in the background goes on in the lesson when
// its terminal closes (the person who hosts it logs out), and ends whole on
// a later Ctrl-C of its own.
TEST_F(RunInATerminalTest, ARunUnderNohupOutlivesItsTerminal)
{
    auto terminal = openTerminal();
    ASSERT_TRUE(terminal->isReady()) << terminal->output();
    const auto log = tempDir() / "nohup-run.log";
    const auto clients = countOf(textOf(clientsFile()), "\n");
    terminal->type("nohup bash " + (checkout() / "scripts/run.sh").string() + " >'" + log.string() + "' 2>&1 &\n");
    ASSERT_TRUE(waitUntilJoined(*terminal, clients, log)) << textOf(log);
    const auto processes = runsProcesses(*terminal);
    const auto launcher = std::ranges::find_if(processes, [](const KnownProcess& process) { return runscripts::commandNameOf(process.pid()) == "lesson-run"; });
    ASSERT_NE(launcher, processes.end()) << textOf(log);

    // The run's lasting programs: the launcher, the servers and the client.
    auto lasting = recordedProcesses(programsFile());
    lasting.push_back(*launcher);
    lasting.push_back(recordedProcesses(clientsFile()).back());
    terminal->hangUp();
    ASSERT_TRUE(terminal->waitForShellEnd());
    // The run had the hang-up's word as soon as the shell had it; one that
    // took it would be ending by now.
    EXPECT_FALSE(waitUntil([&] { return !std::ranges::all_of(lasting, &KnownProcess::isRunning); }, 3))
        << "the run ended with its terminal\n" << textOf(log);
    EXPECT_TRUE(runscripts::serviceAnswersOn(m_servicePort)) << textOf(log);

    ASSERT_TRUE(launcher->signal(SIGINT));
    EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 60)) << "a program of the run outlived it\n" << textOf(log);
    EXPECT_TRUE(allEnded(recordedProcesses(programsFile())) && allEnded(recordedProcesses(clientsFile()))) << textOf(log);
    EXPECT_NE(textOf(log).find("run: stopped by Ctrl-C"), std::string::npos) << textOf(log);
    EXPECT_EQ(shellFaultIn(textOf(log)), "") << textOf(log);
    EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort));
}

} // namespace
