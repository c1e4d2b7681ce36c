// The run command as a person runs it: a second run beside the first, the
// ways a run ends, Ctrl-C at each step of its start, servers that do not
// stop, a client put out of the lesson, and the real lesson on real servers.
#include "tests/tools/lesson-run/RunCommandFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using namespace runcommand;
using runscripts::countOf;
using runscripts::hasExited;
using runscripts::textOf;
using testsupport::KnownProcess;

// A second run of the checkout (a second terminal, a forgotten first one)
// says what to do instead and stops, before it sets up, builds, or touches
// anything of the first, whose lesson goes on.
TEST_F(RunCommandTest, ASecondRunInTheSameCheckoutStopsBeforeTouchingTheFirst)
{
    startRun(m_run, "first");
    ASSERT_TRUE(waitUntilServing(m_run, "first")) << textOf(outputOf("first"));
    const auto filesBefore = filesUnder(checkout() / "build");
    ASSERT_TRUE(filesBefore.contains("lesson-servers/sfu-admin-secret")) << textOf(outputOf("first"));
    const auto stepsBefore = textOf(stepsFile());

    startRun(m_secondRun, "second");
    // Generous: only a second run that waits on the first fails this.
    ASSERT_TRUE(waitUntil([&] { return hasExited(m_secondRun); }, 120)) << textOf(outputOf("second"));
    auto status = m_secondRun.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
    const auto said = textOf(outputOf("second"));
    EXPECT_NE(said.find("are already running"), std::string::npos) << said;
    EXPECT_NE(said.find("scripts/run-second-client.sh"), std::string::npos) << said;
    // Whatever holds the lock is named by program and id, should its terminal be gone: here the first run itself.
    EXPECT_NE(said.find("run:   lesson-run (pid " + std::to_string(m_run.pid()) + ")\n"), std::string::npos) << said;

    EXPECT_EQ(changesBetween(filesBefore, filesUnder(checkout() / "build")), "") << said;
    EXPECT_EQ(textOf(stepsFile()), stepsBefore) << "the second run set up or built";
    EXPECT_FALSE(hasExited(m_run)) << textOf(outputOf("first"));
    EXPECT_TRUE(runscripts::serviceAnswersOn(m_servicePort));
}

// The run command with arguments that end it before it starts anything.
class RunCommandArgumentsTest : public RunCommandTest {
protected:
    struct Ended {
        // As a shell shows it; none when it did not end (within a bound against a hang).
        std::optional<int> status;
        std::string output;
        std::string errors;
    };
    Ended endOf(testsupport::ChildProcess& process, const std::string& name, std::vector<std::string> arguments)
    {
        const auto output = tempDir() / (name + ".output");
        const auto errors = tempDir() / (name + ".errors");
        int outputFile = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int errorsFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool started = false;
        {
            runscripts::InterruptAsFromATerminal interrupt;
            started = process.start({ std::move(arguments), scriptEnvironment(), -1, outputFile, errorsFile, {} });
        }
        ::close(outputFile);
        ::close(errorsFile);
        Ended ended;
        // Generous: only a run that goes on fails this.
        if (started && waitUntil([&] { return hasExited(process); }, 60))
            ended.status = shellStatusOf(process.waitForExit().value_or(-1));
        ended.output = textOf(output);
        ended.errors = textOf(errors);
        return ended;
    }
    // scripts/run.sh with `arguments`, as a terminal's foreground job.
    Ended endOfRun(const std::string& name, const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> command { "setsid", "bash", (checkout() / "scripts/run.sh").string() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return endOf(m_run, name, std::move(command));
    }
    std::filesystem::path lockFile() const { return checkout() / "build/lesson-servers.lock"; }
    // Nothing of a run was started: its lock not taken (the file is made
    // then), no set-up or build step, no client, no lesson service.
    void expectNothingStarted(const std::string& said)
    {
        EXPECT_FALSE(std::filesystem::exists(lockFile())) << said;
        EXPECT_EQ(textOf(stepsFile()), "") << said;
        EXPECT_EQ(textOf(clientsFile()), "") << said;
        EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort));
    }
};

// --help (and -h) says what the run does, its link and the variables it
// reads, and starts nothing; any other option is refused as the client
// refuses one, before anything starts, with a status of 2.
TEST_F(RunCommandArgumentsTest, HelpSaysWhatTheRunTakesAndAnOptionIsRefusedBeforeAnythingStarts)
{
    for (const char* help : { "--help", "-h" }) {
        SCOPED_TRACE(help);
        const auto ended = endOfRun(help, { help });
        ASSERT_EQ(ended.status, 0) << ended.output << ended.errors;
        EXPECT_EQ(ended.errors, "");
        EXPECT_TRUE(ended.output.starts_with("usage: scripts/run.sh [LINK]\n")) << ended.output;
        for (const char* told : { "sonvary://lesson?code=CODE", "sonvary://lesson?code=731010", "LESSON_HOST", "LESSON_SERVICE_PORT",
                 "LESSON_BROKER_PORT", "LESSON_SFU_PORT", "LESSON_SFU_ADMIN_PORT", "LESSON_RTP_PORTS", "LESSON_ICE_INTERFACES",
                 "LESSON_SFU_TOKEN_LIFETIME", "LESSON_STOP_SECONDS", "DISPLAY", "scripts/run-second-client.sh" })
            EXPECT_NE(ended.output.find(told), std::string::npos) << told << "\n" << ended.output;
        expectNothingStarted(ended.output);
    }
    struct Case {
        std::vector<std::string> arguments;
        const char* shown;
    } refused[] = {
        { { "--verbose" }, "--verbose" },
        { { "-x" }, "-x" },
        // The run gives the client its lesson service itself.
        { { "--lesson-service", "http://127.0.0.1:9/api/" }, "--lesson-service" },
        { { "sonvary://lesson?code=731010", "--" }, "--" },
        // No control character of it reaches the terminal.
        { { "--\x1b]0;title\x07" }, "--?]0;title?" },
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.shown);
        const auto ended = endOfRun("refused", row.arguments);
        ASSERT_EQ(ended.status, 2) << ended.output << ended.errors;
        EXPECT_EQ(ended.output, "");
        EXPECT_TRUE(ended.errors.starts_with(std::string("run: unknown option ") + row.shown + "; ")) << ended.errors;
        EXPECT_NE(ended.errors.find("scripts/run.sh --help"), std::string::npos) << ended.errors;
        expectNothingStarted(ended.errors);
    }
}

// LESSON_STOP_SECONDS takes the same forms in the run command as in its
// launcher: a bad one is refused in the launcher's words before the run
// takes its lock or says anything, and a good one reaches the run's set-up
// (which fails here, to end the run there).
TEST_F(RunCommandArgumentsTest, ABadStopDeadlineIsRefusedBeforeAnythingAndAGoodOneAsInTheLauncher)
{
    writeProgram(checkout() / "scripts/setup.sh", "echo setup >>'" + stepsFile().string() + "'\nexit 1");
    struct Case {
        const char* seconds;
        bool accepted;
    } cases[] = {
        { "5", true },
        { "1.5", true },
        { "0.25", true },
        { "3600.000", true },
        // Whole seconds with leading zeros are decimal still.
        { "0009.9", true },
        { "3600.001", false },
        { "12345", false },
        { ".5", false },
        { "5.", false },
        { "1.2345", false },
        { "-1", false },
        { "1e3", false },
        { " 5", false },
        { "5\n", false },
        { "1,5", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string("'") + row.seconds + "'");
        m_moreEnvironment = { std::string("LESSON_STOP_SECONDS=") + row.seconds };
        const std::string refusal = std::string("run: LESSON_STOP_SECONDS is the seconds each program has to end before it is "
                                                "killed, such as 5 or 1.5 (up to 3600); not '")
            + row.seconds + "'\n";
        // The launcher on its own, with a command line it refuses after the deadline.
        testsupport::ChildProcess launcher;
        const auto launcherEnded = endOf(launcher, "launcher", { LESSON_RUN_PROGRAM, "run", "--", "client" });
        ASSERT_EQ(launcherEnded.status, 2) << launcherEnded.errors;
        EXPECT_EQ(launcherEnded.errors.find("LESSON_STOP_SECONDS") == std::string::npos, row.accepted) << launcherEnded.errors;

        std::filesystem::remove(lockFile());
        std::filesystem::remove(stepsFile());
        const auto ended = endOfRun("run");
        ASSERT_TRUE(ended.status) << ended.output << ended.errors;
        if (row.accepted) {
            EXPECT_EQ(*ended.status, 1) << ended.output << ended.errors;
            EXPECT_EQ(textOf(stepsFile()), "setup\n") << ended.output << ended.errors;
            EXPECT_EQ(ended.errors.find("LESSON_STOP_SECONDS"), std::string::npos) << ended.errors;
        } else {
            EXPECT_EQ(launcherEnded.errors, refusal);
            EXPECT_EQ(*ended.status, 2);
            EXPECT_EQ(ended.errors, refusal);
            EXPECT_EQ(ended.output, "");
            expectNothingStarted(ended.errors);
        }
    }
}

// However a run ended (stopped, Ctrl-C in its terminal, killed outright so
// that it could clean nothing up, or Ctrl-C in the terminal of a script that
// runs it in its background), every program of it ends with it, its client
// included, none is started again, and the next run starts: each case's run
// is the one after the case before it. The client here waits without a word
// and ignores Ctrl-C, as the run's shell starts it, like a client at its
// login window.
TEST_F(RunCommandTest, ARunThatEndedWhicheverWayLetsTheNextStart)
{
    enum class To { theRun, everyProcess, theScriptsGroup };
    struct Case {
        const char* how;
        int signal;
        // The run alone, every process of it (as the terminal's own Ctrl-C
        // reaches them), or the process group of a script that runs it in
        // its background.
        To to;
    } cases[] = {
        { "stopped", SIGTERM, To::theRun },
        { "stopped by Ctrl-C", SIGINT, To::everyProcess },
        { "killed", SIGKILL, To::theRun },
        { "stopped by Ctrl-C to a script that runs it in its background", SIGINT, To::theScriptsGroup },
    };
    for (const auto& row : cases) {
        const std::string how = row.how;
        if (row.to == To::theScriptsGroup)
            startRunInAScript(m_run, how);
        else
            startRun(m_run, how);
        ASSERT_TRUE(waitUntilServing(m_run, how)) << how << ": " << textOf(outputOf(how));
        EXPECT_TRUE(runscripts::serviceAnswersOn(m_servicePort)) << how;
        const auto processes = recordProgramsOf(m_run);
        ASSERT_TRUE(std::ranges::any_of(processes, [&](const KnownProcess& process) { return process.pid() == lastClient(); })) << how;

        if (row.to == To::theScriptsGroup) {
            interruptScript(m_run);
        } else {
            m_run.signal(row.signal);
            if (row.to == To::everyProcess)
                for (const auto& process : processes)
                    process.signal(row.signal);
        }
        // Generous: only programs that outlive the run fail this.
        EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 120))
            << how << ": a program of the run outlived it";
        ASSERT_TRUE(m_run.hasEnded(std::chrono::seconds(120))) << how << ": " << textOf(outputOf(how));
        EXPECT_EQ(textOf(outputOf(how)).find("ended unexpectedly"), std::string::npos) << how << ": " << textOf(outputOf(how));
        EXPECT_EQ(shellFaultIn(textOf(outputOf(how))), "") << how << ": " << textOf(outputOf(how));
        EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort)) << how;
    }
    const std::string next = std::string("after ") + std::rbegin(cases)->how;
    startRun(m_run, next);
    EXPECT_TRUE(waitUntilServing(m_run, next)) << next << ": " << textOf(outputOf(next));
    EXPECT_TRUE(runscripts::serviceAnswersOn(m_servicePort)) << next;
}

// Ctrl-C at any step of a run's start (set-up and build, the lesson
// service's start, the broker's and media server's, just before the client)
// or in the lesson stops the run whole and says so: no program of it is left,
// the lesson service does not answer, none is started again, and the next
// run starts; so it is from a terminal and in the background of a script.
// A stand-in holds the run at its step until the Ctrl-C. At the media
// server's start the run waits for its port, which opens right after the
// Ctrl-C: a run that missed it would go on to start its client.
TEST_F(RunCommandTest, CtrlCAtAnyStepOfItsStartStopsTheRunWhole)
{
    enum class Step { setUp, serviceStart, mediaServerStart, lesson };
    struct Case {
        const char* name;
        Step step;
    } steps[] = {
        { "set-up", Step::setUp },
        { "lesson service start", Step::serviceStart },
        { "media server start", Step::mediaServerStart },
        { "lesson", Step::lesson },
    };
    // The stop's usual deadline: every program here ends on SIGTERM, and one
    // the run had to kill (a server slow to stop on busy cores) is no fault
    // of the run's start.
    const auto holds = [&](const std::string& step) { return "echo " + step + " reached >>'" + stepsFile().string() + "'\nexec sleep 600"; };
    const auto service = checkout() / "build/tools/lesson-service/lesson-service";
    const int sfuPort = m_serverPorts.sfu;
    for (bool inAScript : { false, true }) {
        for (const auto& row : steps) {
            const std::string how = std::string(row.name) + (inAScript ? " in a script" : " from a terminal");
            SCOPED_TRACE(how);
            writeProgram(checkout() / "scripts/setup.sh", row.step == Step::setUp ? holds("set-up") : "echo setup >>'" + stepsFile().string() + "'");
            std::filesystem::remove(service);
            if (row.step == Step::serviceStart)
                writeProgram(service, holds("lesson service start"));
            else
                std::filesystem::create_symlink(LESSON_SERVICE_PROGRAM, service);
            writeProgram(tempDir() / "bin/janus", row.step == Step::mediaServerStart ? holds("media server start") : "exec sleep 600");
            // Its port opens only after the Ctrl-C.
            m_serverPorts.sfu = row.step == Step::mediaServerStart ? testsupport::freeLoopbackPort() : sfuPort;
            ASSERT_NE(m_serverPorts.sfu, 0);

            if (inAScript)
                startRunInAScript(m_run, how);
            else
                startRun(m_run, how);
            if (row.step == Step::lesson)
                ASSERT_TRUE(waitUntilServing(m_run, how)) << textOf(outputOf(how));
            else
                ASSERT_TRUE(waitUntil(
                    [&] { return textOf(stepsFile()).find(std::string(row.name) + " reached") != std::string::npos || hasExited(m_run); },
                    120))
                    << textOf(outputOf(how));
            ASSERT_FALSE(hasExited(m_run)) << textOf(outputOf(how));
            std::filesystem::remove(stepsFile());
            const auto processes = recordProgramsOf(m_run);

            if (inAScript)
                interruptScript(m_run);
            else
                interruptRun(m_run);
            std::optional<ListeningPort> lateSfuPort;
            if (row.step == Step::mediaServerStart)
                lateSfuPort.emplace(m_serverPorts.sfu);

            // Generous: only a run that goes on fails this.
            EXPECT_TRUE(waitUntil([&] { return hasExited(m_run) && allEnded(processes); }, 60))
                << "a program of the run outlived Ctrl-C\n" << textOf(outputOf(how));
            std::optional<int> status;
            if (hasExited(m_run))
                status = m_run.waitForExit();
            // Ended by Ctrl-C's own signal, so that a script or loop around it stops too.
            if (status) {
                EXPECT_TRUE(endedBy(*status, SIGINT)) << "status " << *status;
            }
            const auto said = textOf(outputOf(how));
            EXPECT_NE(said.find("run: stopped by Ctrl-C"), std::string::npos) << said;
            for (const char* fault : { "did not start", "did not report", "ended unexpectedly" })
                EXPECT_EQ(said.find(fault), std::string::npos) << said;
            EXPECT_EQ(shellFaultIn(said), "") << said;
            EXPECT_FALSE(runscripts::serviceAnswersOn(m_servicePort));
            if (!hasExited(m_run)) {
                for (const auto& process : processes)
                    process.signal(SIGKILL);
                m_run.stop();
            }
        }
    }
}

// A server that does not end on SIGTERM (it ignores it, or it is stopped, as
// one hung in its shutdown looks from the run) is killed once the stop's
// deadline (here a second and a half, as a person types it) has passed, and
// the run says so: Ctrl-C (a second one while the
// run stops included) and a closed terminal (SIGHUP to the run's group) end
// every program of the run, and the next run reaches the lesson. So does
// Ctrl-C to a run whose output goes through a pipe to a reader (`| tee`)
// that the same Ctrl-C ends: the run's word of the server it killed finds
// no reader, which must not end the run before its stop is done.
TEST_F(RunCommandTest, ARunEndsWholeWhenAServerDoesNotEndOnSigterm)
{
    enum class Stop { ctrlCTwice, hangUp, ctrlCToAPipeline };
    struct Case {
        const char* how;
        bool ignoresTerm;
        Stop stop;
    } cases[] = {
        { "ignoring SIGTERM, Ctrl-C twice", true, Stop::ctrlCTwice },
        { "ignoring SIGTERM, hang-up", true, Stop::hangUp },
        { "stopped, Ctrl-C twice", false, Stop::ctrlCTwice },
        { "stopped, hang-up", false, Stop::hangUp },
        { "stopped, Ctrl-C to a run piped to a reader", false, Stop::ctrlCToAPipeline },
    };
    m_moreEnvironment = { "LESSON_STOP_SECONDS=1.5" };
    const auto mediaServers = tempDir() / "media-servers";
    for (const auto& row : cases) {
        const std::string how = row.how;
        SCOPED_TRACE(how);
        // As a server does, the one to stop handles the stop signals (a
        // stopped process that does not would end of them at once).
        // It records itself once it has set what it does on the stop signals.
        writeProgram(tempDir() / "bin/janus",
            row.ignoresTerm ? "trap '' TERM HUP INT\n" + recordsItself(mediaServers) + "exec sleep 600"
                            : "trap 'exit 0' TERM HUP INT\n" + recordsItself(mediaServers) + "setpriv --pdeathsig KILL sleep 600 &\nwait");
        if (row.stop == Stop::ctrlCToAPipeline)
            startScript(m_run, how,
                { "setsid", "bash", "-c", "bash \"$0\" 2>&1 | cat; exit ${PIPESTATUS[0]}", (checkout() / "scripts/run.sh").string() });
        else
            startRun(m_run, how);
        const auto mediaServersBefore = recordedProcesses(mediaServers).size();
        ASSERT_TRUE(waitUntilServing(m_run, how)) << textOf(outputOf(how));
        // Its port is the test's own, which answers before the stand-in has recorded itself.
        ASSERT_TRUE(waitUntil([&] { return recordedProcesses(mediaServers).size() > mediaServersBefore; }, 60));
        const auto processes = recordProgramsOf(m_run);
        const auto mediaServer = recordedProcesses(mediaServers).back();
        ASSERT_TRUE(mediaServer.isRunning());
        m_programsOfRuns.push_back(mediaServer);
        if (!row.ignoresTerm) {
            ASSERT_TRUE(mediaServer.signal(SIGSTOP));
        }

        if (row.stop == Stop::ctrlCTwice) {
            interruptRun(m_run);
            EXPECT_TRUE(waitUntil([&] { return textOf(outputOf(how)).find("run: stopped by Ctrl-C") != std::string::npos || hasExited(m_run); }, 60))
                << textOf(outputOf(how));
            interruptRun(m_run);
        } else if (row.stop == Stop::hangUp) {
            m_run.signalGroup(SIGHUP);
        } else {
            interruptScript(m_run);
        }
        // Generous: only a run kept by its server fails this.
        EXPECT_TRUE(waitUntil([&] { return hasExited(m_run) && allEnded(processes); }, 60))
            << "a program of the run outlived its stop\n" << textOf(outputOf(how));
        const auto said = textOf(outputOf(how));
        if (row.stop == Stop::ctrlCToAPipeline) {
            // The reader is gone: what the run said after Ctrl-C went nowhere.
            // The script stops at the Ctrl-C too, which it would not do
            // had the run handled it and ended with a status of its own.
            if (hasExited(m_run)) {
                const auto status = m_run.waitForExit();
                EXPECT_TRUE(status && endedBy(*status, SIGINT)) << "status " << status.value_or(-1);
            }
        } else {
            EXPECT_NE(said.find("run: the media server did not end within 1.5 s of SIGTERM; killed it (pid " + std::to_string(mediaServer.pid()) + ")"),
                std::string::npos)
                << said;
        }
        EXPECT_EQ(said.find("ended unexpectedly"), std::string::npos) << said;
        EXPECT_EQ(shellFaultIn(said), "") << said;
        if (!hasExited(m_run)) {
            for (const auto& process : processes)
                process.signal(SIGKILL);
            m_run.stop();
        }
    }
    writeProgram(tempDir() / "bin/janus", "exec sleep 600");
    startRun(m_run, "next");
    EXPECT_TRUE(waitUntilServing(m_run, "next")) << textOf(outputOf("next"));
}

// A run whose client left the lesson to another program of its login (the
// client's status 3, with the lesson's close time beside its pictures) keeps
// its servers for the others until that time, says so, and then ends as a
// lesson's end does, taking its servers with it. So does one whose client
// left that time and then died of a signal on its way out.
TEST_F(RunCommandTest, ARunWhoseClientWasPutOutEndsWhenTheLessonCloses)
{
    struct Case {
        const char* name;
        const char* clientsEnd;
    } cases[] = { { "ending-with-its-status", "exit 3" }, { "dying-of-a-signal-on-its-way-out", "kill -SEGV $$" } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        writeProgram(checkout() / "build/app/lesson-client",
            recordsItself(clientsFile()) + "mkdir -p \"$LESSON_CLIENT_SNAPSHOTS\"\necho $(($(date +%s) + 2)) >\"$LESSON_CLIENT_SNAPSHOTS/lesson-closes-at\"\n"
            + row.clientsEnd);
        startRun(m_run, row.name);
        ASSERT_TRUE(waitUntilServing(m_run, row.name)) << textOf(outputOf(row.name));
        const auto servers = recordProgramsOf(m_run);
        // Generous: only a run that outlives the lesson fails this.
        ASSERT_TRUE(waitUntil([&] { return hasExited(m_run); }, 120)) << textOf(outputOf(row.name));
        auto status = m_run.waitForExit();
        ASSERT_TRUE(status);
        const auto said = textOf(outputOf(row.name));
        EXPECT_NE(said.find("run: this run's client left the lesson because its login joined it elsewhere; the lesson's "
                            "servers stay up for the other participants: until the lesson closes at"),
            std::string::npos)
            << said;
        EXPECT_NE(said.find("run: the lesson has closed; the run ends"), std::string::npos) << said;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << said;
        EXPECT_TRUE(waitUntil([&] { return allEnded(servers); }, 120)) << "a server outlived the run";
    }
}

// The run command with the real lesson on its real servers (message broker,
// media server) and real clients, headless as on a machine without a
// display, driven by the README's commands.
class RunCommandLessonTest : public RunCommandTest {
protected:
    void SetUp() override
    {
        RunCommandTest::SetUp();
        if (HasFatalFailure())
            return;
        const auto source = runscripts::sourceDir();
        for (const char* standIn : { "bin/mosquitto", "bin/janus" })
            std::filesystem::remove(tempDir() / standIn);
        std::filesystem::remove(checkout() / "build/app/lesson-client");
        std::filesystem::create_symlink(LESSON_CLIENT_PROGRAM, checkout() / "build/app/lesson-client");
        std::filesystem::create_directories(checkout() / "build/tools/broker-limits");
        std::filesystem::create_symlink(BROKER_LIMITS_PLUGIN, checkout() / "build/tools/broker-limits/liblesson-broker-limits.so");

        for (int* port : { &m_serverPorts.broker, &m_serverPorts.sfu, &m_serverPorts.sfuAdmin }) {
            *port = testsupport::freeLoopbackPort();
            ASSERT_NE(*port, 0);
        }
        // The clients' settings and single-instance sockets are the test's own,
        // and the media server's ports a range of its own among other tests'.
        const auto home = tempDir() / "home";
        for (const char* folder : { "config", "cache", "runtime" })
            std::filesystem::create_directories(home / folder);
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        const int rtpBase = 20000 + static_cast<int>(std::random_device {}() % 200) * 200;
        m_moreEnvironment = { "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
            "LESSON_RTP_PORTS=" + std::to_string(rtpBase) + "-" + std::to_string(rtpBase + 199) };
        // Under the sanitizers, the leak checker needs the slow unwinder to
        // see that what GLib keeps for the life of the client is its own, as
        // in the other tests that run the client with its media framework
        // (and, as they do, keeping the innermost 12 frames of each).
        // That unwinder runs on every allocation and release, so that the
        // client's leave and exit take several times as long as in the plain
        // build, longer than the run's default 5 s on two busy cores. The run
        // gives each program 30 s to end, as the run under the thread checker
        // does: a client that hangs on its way out is still killed and said.
        if (const char* sanitizer = std::getenv("ASAN_OPTIONS"); sanitizer && *sanitizer) {
            m_moreEnvironment.push_back(
                std::string("ASAN_OPTIONS=") + sanitizer + ":fast_unwind_on_malloc=0:malloc_context_size=12");
            m_moreEnvironment.push_back("LESSON_STOP_SECONDS=30");
        }
    }
    void TearDown() override
    {
        for (auto* client : { &m_secondClient, &m_thirdClient })
            client->stop(std::chrono::seconds(30));
        RunCommandTest::TearDown();
    }

    // scripts/run-second-client.sh, with the code given, if any.
    void startSecondClient(testsupport::ChildProcess& client, const std::string& name, const std::string& code = "")
    {
        std::vector<std::string> arguments { "bash", (checkout() / "scripts/run-second-client.sh").string() };
        if (!code.empty())
            arguments.push_back(code);
        startScript(client, name, std::move(arguments));
    }
    // Until `name`'s output holds `text` (true), or its process has ended.
    bool says(const testsupport::ChildProcess& process, const std::string& name, const std::string& text, double seconds = 120)
    {
        auto said = [&] { return textOf(outputOf(name)).find(text) != std::string::npos; };
        waitUntil([&] { return said() || hasExited(process); }, seconds);
        return said();
    }
    // The run's servers that are running now, by program name.
    std::vector<std::string> runningServers() const
    {
        std::vector<std::string> names;
        for (pid_t process : runscripts::descendantsOf(m_run.pid()))
            if (!runscripts::hasEnded(process))
                names.push_back(runscripts::commandNameOf(process));
        std::ranges::sort(names);
        return names;
    }
    static bool holds(const std::vector<std::string>& names, const std::string& name)
    {
        return std::ranges::find(names, name) != names.end();
    }
    // Of the run whose output is `run`'s.
    void expectServersRunning(const std::string& run)
    {
        auto servers = runningServers();
        EXPECT_TRUE(holds(servers, "mosquitto") && holds(servers, "janus") && holds(servers, "lesson-service"))
            << "the run's servers are not all running\n" << textOf(outputOf(run));
        EXPECT_TRUE(runscripts::serviceAnswersOn(m_servicePort)) << run;
    }

    static constexpr const char* kInLesson = "headless: staying in the lesson";
    static constexpr const char* kPutOut = "holds the lesson on another computer now";

    testsupport::ChildProcess m_secondClient;
    testsupport::ChildProcess m_thirdClient;
};

// A newcomer without a display runs the README's two commands: the run's
// client and the second client are two participants of the lesson, each sees
// the other's camera, and the lesson and its servers go on.
TEST_F(RunCommandLessonTest, TheReadmesTwoCommandsWithoutADisplayHoldTwoParticipantsInTheLesson)
{
    startRun(m_run, "run");
    ASSERT_TRUE(says(m_run, "run", kInLesson)) << textOf(outputOf("run"));
    startSecondClient(m_secondClient, "second");
    ASSERT_TRUE(says(m_secondClient, "second", kInLesson)) << textOf(outputOf("second"));

    // Each sees the other: Ana (1010) is the run's client, the second another participant.
    bool runSeesSecond = says(m_run, "run", "media room: the first picture of 1011");
    bool secondSeesRun = says(m_secondClient, "second", "media room: the first picture of 1010");
    EXPECT_TRUE(runSeesSecond) << textOf(outputOf("run"));
    EXPECT_TRUE(secondSeesRun) << textOf(outputOf("second"));
    EXPECT_FALSE(hasExited(m_run)) << textOf(outputOf("run"));
    EXPECT_FALSE(hasExited(m_secondClient)) << textOf(outputOf("second"));
    expectServersRunning("run");
    for (const char* name : { "run", "second" })
        EXPECT_EQ(textOf(outputOf(name)).find(kPutOut), std::string::npos) << name << ": " << textOf(outputOf(name));
    for (const char* picture : { "build/snapshots/room-window.png", "build/second-client/731011/snapshots/room-window.png" })
        EXPECT_TRUE(std::filesystem::exists(checkout() / picture)) << picture;
}

// The run's client is put out of the lesson by a second client of its own
// login: the run says so and keeps the servers up for the lesson, which goes
// on for the second client, until Ctrl-C stops the run and every server;
// also where the run was started with Ctrl-C ignored (in the background of
// a script), so that only its programs that take it back can end it.
TEST_F(RunCommandLessonTest, ARunWhoseClientItsLoginPutsOutKeepsTheServersUntilCtrlC)
{
    struct Case {
        const char* how;
        bool interruptIgnored;
    } cases[] = {
        { "started from a terminal", false },
        { "started in the background of a script", true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.how);
        const std::string run = std::string("run ") + row.how;
        const std::string second = std::string("second ") + row.how;
        const std::string third = std::string("third ") + row.how;
        startRun(m_run, run, row.interruptIgnored);
        ASSERT_TRUE(says(m_run, run, kInLesson)) << textOf(outputOf(run));
        startSecondClient(m_secondClient, second, "731010");
        ASSERT_TRUE(says(m_secondClient, second, kInLesson)) << textOf(outputOf(second));

        // Generous: only a run that ends, or never says why, fails this.
        bool told = says(m_run, run, "run: this run's client left the lesson because its login joined it elsewhere");
        ASSERT_TRUE(told) << textOf(outputOf(run));
        const auto said = textOf(outputOf(run));
        EXPECT_NE(said.find(kPutOut), std::string::npos) << said;
        EXPECT_NE(said.find("servers stay up for the other participants: until the lesson closes at"), std::string::npos) << said;
        EXPECT_NE(said.find("Ctrl-C"), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::exists(checkout() / "build/snapshots/lesson-closes-at"));

        // The lesson goes on: a participant who joins now meets the second client.
        startSecondClient(m_thirdClient, third, "731011");
        EXPECT_TRUE(says(m_thirdClient, third, "media room: the first picture of 1010")) << textOf(outputOf(third));
        EXPECT_TRUE(says(m_secondClient, second, "media room: the first picture of 1011")) << textOf(outputOf(second));
        EXPECT_FALSE(hasExited(m_run)) << textOf(outputOf(run));
        expectServersRunning(run);
        EXPECT_EQ(textOf(outputOf(second)).find("headless: the room window closed"), std::string::npos) << textOf(outputOf(second));

        // Ctrl-C in the run's terminal reaches each of its programs.
        const auto servers = recordProgramsOf(m_run);
        interruptRun(m_run);
        ASSERT_TRUE(m_run.hasEnded(std::chrono::seconds(120))) << textOf(outputOf(run));
        // Generous: only servers that outlive the run fail this.
        EXPECT_TRUE(waitUntil([&] { return allEnded(servers); }, 120))
            << "a server outlived the run";
        EXPECT_EQ(textOf(outputOf(run)).find("ended unexpectedly"), std::string::npos) << textOf(outputOf(run));
        for (auto* client : { &m_secondClient, &m_thirdClient })
            client->stop(std::chrono::seconds(30));
    }
}

// A run ends whole with its client in the lesson. Killed outright, it takes
// its client with it, so that the next run's client joins rather than hands
// its link to one left behind and ends at once. Ctrl-C to a script that runs
// it in its background (whose shell starts it with Ctrl-C ignored) stops
// every program of it, none started again, the client first: it leaves the
// lesson as on Quit while the servers answer.
TEST_F(RunCommandLessonTest, ARunEndsWithItsClientKilledOrByCtrlCToAScriptThatRunsIt)
{
    startRun(m_run, "killed");
    ASSERT_TRUE(says(m_run, "killed", kInLesson)) << textOf(outputOf("killed"));
    auto processes = recordProgramsOf(m_run);
    ASSERT_TRUE(std::ranges::any_of(
        processes, [](const KnownProcess& process) { return runscripts::commandNameOf(process.pid()) == "lesson-client"; }));
    m_run.kill();
    // Generous: only programs that outlive the run fail this.
    EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 120))
        << "a program of the killed run outlived it";

    const std::string next = "in a script after a killed run";
    startRunInAScript(m_secondRun, next);
    ASSERT_TRUE(says(m_secondRun, next, kInLesson)) << textOf(outputOf(next));
    EXPECT_EQ(textOf(outputOf(next)).find("handed the links"), std::string::npos) << textOf(outputOf(next));
    processes = recordProgramsOf(m_secondRun);
    const auto saidBefore = textOf(outputOf(next)).size();
    interruptScript(m_secondRun);
    EXPECT_TRUE(waitUntil([&] { return allEnded(processes); }, 120))
        << "a program of the run outlived Ctrl-C\n" << textOf(outputOf(next));
    // The client left the lesson as on Quit while its servers still
    // answered: the lesson service had its farewell, the media server no
    // failed request, and the client's exit waits ran.
    const auto saidOnStop = textOf(outputOf(next)).substr(saidBefore);
    EXPECT_NE(saidOnStop.find("quit: asked by SIG"), std::string::npos) << saidOnStop;
    EXPECT_NE(saidOnStop.find("\"action\":\"exit\""), std::string::npos) << saidOnStop;
    EXPECT_NE(saidOnStop.find("exit: the exit waits are done; the program ends by SIG"), std::string::npos) << saidOnStop;
    for (const char* fault : { "the media server does not answer", "the media server did not answer", "did not end within" })
        EXPECT_EQ(saidOnStop.find(fault), std::string::npos) << saidOnStop;
    EXPECT_EQ(textOf(outputOf(next)).find("ended unexpectedly"), std::string::npos) << textOf(outputOf(next));
    EXPECT_EQ(shellFaultIn(textOf(outputOf(next))), "") << textOf(outputOf(next));
    // Every port of the run is free for the next one.
    for (int port : { m_servicePort, m_serverPorts.broker, m_serverPorts.sfu, m_serverPorts.sfuAdmin })
        EXPECT_FALSE(runscripts::acceptsConnectionsOn(port)) << "port " << port;
}

} // namespace
