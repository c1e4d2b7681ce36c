#pragma once
// The run command (scripts/run.sh) as a person runs it, again and again in
// one checkout: the real script with its real launcher, servers' scripts
// and lesson service, in a checkout of its own whose set-up, build, client,
// message broker and media server are stand-ins (the broker's and media
// server's ports answer through this test's own sockets).
#include "tests/tools/lesson-run/RunScripts.h"

#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LoopbackPort.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/process/KnownProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runcommand {

using runscripts::countOf;
using runscripts::hasExited;
using runscripts::textOf;
using testsupport::KnownProcess;

// A port on 127.0.0.1 that takes connections (and answers nothing) while the
// object lives: `port`, or a free one.
class ListeningPort {
public:
    explicit ListeningPort(int port = 0)
    {
        m_port = port != 0 ? port : testsupport::freeLoopbackPort();
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // An earlier test's server on the same port leaves its closed
        // connections waiting out their end there, which would refuse the bind.
        int reuse = 1;
        if (m_socket >= 0)
            ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_port == 0 || m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_socket, 64) != 0)
            m_port = 0;
    }
    ~ListeningPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;

    int port() const { return m_port; }

private:
    int m_socket { -1 };
    int m_port { 0 };
};

// What a file holds and when it last changed.
struct FileState {
    std::string text;
    std::filesystem::file_time_type modified;
    bool operator==(const FileState&) const = default;
};

inline std::map<std::string, FileState> filesUnder(const std::filesystem::path& folder)
{
    std::map<std::string, FileState> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = { textOf(entry.path()), entry.last_write_time() };
    return files;
}

inline std::string changesBetween(const std::map<std::string, FileState>& before, const std::map<std::string, FileState>& after)
{
    std::string changes;
    for (const auto& [name, state] : before) {
        auto now = after.find(name);
        if (now == after.end())
            changes += " removed " + name + ";";
        else if (now->second.text != state.text)
            changes += " rewritten " + name + ";";
        else if (now->second.modified != state.modified)
            changes += " touched " + name + ";";
    }
    for (const auto& [name, state] : after)
        if (!before.contains(name))
            changes += " added " + name + ";";
    return changes;
}

inline void writeProgram(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << text << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class RunCommandTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        const auto source = runscripts::sourceDir();
        std::filesystem::create_directories(checkout() / "scripts");
        std::filesystem::create_directories(checkout() / "tools/lesson-service");
        std::filesystem::create_directories(checkout() / "build/tools/lesson-service");
        // The checkout's own scripts, but for the set-up's and the desktop
        // entry's, which stand-ins below take the place of.
        for (const auto& script : std::filesystem::directory_iterator(source / "scripts")) {
            const auto name = script.path().filename();
            if (name != "setup.sh" && name != "install-desktop-entry.sh")
                std::filesystem::create_symlink(script.path(), checkout() / "scripts" / name);
        }
        // The launcher as the tests build it, where the run builds its own.
        std::filesystem::create_directories(checkout() / "build/run");
        std::filesystem::create_symlink(LESSON_RUN_PROGRAM, checkout() / "build/run/lesson-run");
        std::filesystem::create_directory_symlink(source / "resources", checkout() / "resources");
        std::filesystem::create_symlink(source / "tools/lesson-service/sample-lesson.json", checkout() / "tools/lesson-service/sample-lesson.json");
        std::filesystem::create_symlink(LESSON_SERVICE_PROGRAM, checkout() / "build/tools/lesson-service/lesson-service");

        const std::string steps = "'" + stepsFile().string() + "'";
        writeProgram(checkout() / "scripts/setup.sh", "echo setup >>" + steps);
        writeProgram(checkout() / "scripts/install-desktop-entry.sh", "echo desktop entry >>" + steps);
        writeProgram(tempDir() / "bin/cmake", "echo cmake >>" + steps);
        // Servers end on SIGTERM, as the real ones do.
        writeProgram(tempDir() / "bin/mosquitto", "exec sleep 600");
        writeProgram(tempDir() / "bin/janus", "exec sleep 600");
        writeProgram(checkout() / "build/app/lesson-client", recordsItself(clientsFile()) + "exec sleep 600");

        m_servicePort = testsupport::freeLoopbackPort();
        ASSERT_NE(m_servicePort, 0);
        for (const auto* port : { &m_brokerPort, &m_sfuPort, &m_sfuAdminPort })
            ASSERT_NE(port->port(), 0);
        m_serverPorts = { m_brokerPort.port(), m_sfuPort.port(), m_sfuAdminPort.port() };
    }
    void TearDown() override
    {
        // A run a script left behind, and what it started: the group of a
        // script that runs it, while the script is not yet collected (so that
        // the group's id is still this test's).
        std::vector<pid_t> groups;
        for (auto* run : { &m_run, &m_secondRun }) {
            if (run->isRunning() && ::getpgid(run->pid()) == run->pid()) {
                groups.push_back(run->pid());
                run->signalGroup(SIGTERM);
            }
            run->stop(std::chrono::seconds(30));
        }
        for (pid_t group : groups)
            waitUntil([&] { return ::kill(-group, 0) != 0; }, 30);
        // Programs of a run that outlived it, and clients left behind by a
        // killed run: those still provably the ones recorded.
        for (const auto& process : m_programsOfRuns)
            process.signal(SIGKILL);
        for (const auto& file : { clientsFile(), programsFile() })
            for (const auto& process : recordedProcesses(file))
                process.signal(SIGKILL);
        ProcessFixture::TearDown();
    }

    // A stand-in's first line: it adds its id and start time to `file`, by
    // which the test can tell it later from another program with the id.
    static std::string recordsItself(const std::filesystem::path& file)
    {
        return "echo $$ $(cut -d' ' -f22 /proc/$$/stat) >>'" + file.string() + "'\n";
    }
    static std::vector<KnownProcess> recordedProcesses(const std::filesystem::path& file)
    {
        std::ifstream records(file);
        std::vector<KnownProcess> recorded;
        pid_t pid = 0;
        for (unsigned long long startTime = 0; records >> pid >> startTime;)
            recorded.emplace_back(pid, startTime);
        return recorded;
    }
    // The processes descending from the run now, to be checked or signalled later.
    std::vector<KnownProcess> recordProgramsOf(const testsupport::ChildProcess& run)
    {
        auto processes = KnownProcess::of(runscripts::descendantsOf(run.pid()));
        m_programsOfRuns.insert(m_programsOfRuns.end(), processes.begin(), processes.end());
        return processes;
    }
    static bool allEnded(const std::vector<KnownProcess>& processes)
    {
        return std::ranges::none_of(processes, &KnownProcess::isRunning);
    }
    // Ctrl-C in the terminal of a run startRun() started: to its process
    // group, the terminal's foreground, which its client is in and its
    // servers and steps (groups of their own) are not.
    static void interruptRun(const testsupport::ChildProcess& run) { run.signalGroup(SIGINT); }
    // How a shell shows a program's end ("$?"): its status, or 128 and the
    // signal that ended it.
    static int shellStatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }
    static bool endedBy(int waitStatus, int signal) { return WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == signal; }

    // What a shell prints of its own faults (an abort inside a builtin, a
    // trap gone wrong), or of a program's crash: the first such text in
    // `said`, or nothing.
    static std::string shellFaultIn(const std::string& said)
    {
        for (const char* fault : { "longjmp", "warning:", "trap:", "run_pending_traps", "Aborted", "core dumped", "Segmentation fault",
                 "unexpected EOF", "bad value", "syntax error" })
            if (said.find(fault) != std::string::npos)
                return fault;
        return "";
    }

    std::filesystem::path checkout() const { return tempDir() / "checkout"; }
    std::filesystem::path stepsFile() const { return tempDir() / "steps"; }
    std::filesystem::path clientsFile() const { return tempDir() / "clients"; }
    // Where stand-ins that record themselves (recordsItself()) other than the client do.
    std::filesystem::path programsFile() const { return tempDir() / "programs"; }
    std::filesystem::path outputOf(const std::string& name) const { return tempDir() / (name + ".out"); }

    // What the scripts run with: this test's environment, without a display,
    // on this test's ports.
    std::vector<std::string> scriptEnvironment() const
    {
        auto environment = testsupport::environmentWithout({ "DISPLAY=", "LESSON_", "PATH=", "supervise_" });
        const char* path = std::getenv("PATH");
        environment.push_back("PATH=" + (tempDir() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        environment.push_back("LESSON_SERVICE_PORT=" + std::to_string(m_servicePort));
        environment.push_back("LESSON_BROKER_PORT=" + std::to_string(m_serverPorts.broker));
        environment.push_back("LESSON_SFU_PORT=" + std::to_string(m_serverPorts.sfu));
        environment.push_back("LESSON_SFU_ADMIN_PORT=" + std::to_string(m_serverPorts.sfuAdmin));
        for (const auto& entry : m_moreEnvironment) {
            const auto name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& given) { return given.starts_with(name); });
            environment.push_back(entry);
        }
        return environment;
    }
    // A script of the checkout as a person starts it in a terminal of his own.
    void startScript(testsupport::ChildProcess& process, const std::string& name, std::vector<std::string> arguments,
        bool interruptIgnored = false)
    {
        runscripts::InterruptAsFromATerminal interrupt(interruptIgnored);
        ASSERT_TRUE(process.start({ std::move(arguments), scriptEnvironment(), -1, -1, -1, outputOf(name) }));
    }
    // The run as a terminal's foreground job: it leads a process group.
    void startRun(testsupport::ChildProcess& run, const std::string& name, bool interruptIgnored = false)
    {
        startScript(run, name, { "setsid", "bash", (checkout() / "scripts/run.sh").string() }, interruptIgnored);
    }
    // A script that runs the run in its background and waits for it; its
    // shell starts the run with Ctrl-C ignored. The script leads a process
    // group of its own, which is what Ctrl-C in its terminal reaches
    // (interruptScript()).
    void startRunInAScript(testsupport::ChildProcess& script, const std::string& name)
    {
        startScript(script, name, { "setsid", "bash", "-c", "bash \"$0\" & wait", (checkout() / "scripts/run.sh").string() });
    }
    // Ctrl-C in the terminal of a script startRunInAScript() started.
    static void interruptScript(const testsupport::ChildProcess& script) { script.signalGroup(SIGINT); }
    // Until the run has started its client (true), or has ended.
    bool waitUntilServing(const testsupport::ChildProcess& run, const std::string& name)
    {
        const auto clients = countOf(textOf(clientsFile()), "\n");
        // Both: where the output goes through a reader (`| cat`), its lines
        // may come later than the client.
        const auto serving = [&] {
            return countOf(textOf(clientsFile()), "\n") > clients && textOf(outputOf(name)).find("run: message broker on") != std::string::npos;
        };
        waitUntil([&] { return serving() || hasExited(run); }, 120);
        return serving();
    }
    pid_t lastClient() const
    {
        auto clients = recordedProcesses(clientsFile());
        return clients.empty() ? -1 : clients.back().pid();
    }

    int m_servicePort { 0 };
    struct ServerPorts {
        int broker { 0 };
        int sfu { 0 };
        int sfuAdmin { 0 };
    } m_serverPorts;
    // Beside scriptEnvironment()'s own, in place of this process's ("NAME=value" each).
    std::vector<std::string> m_moreEnvironment;
    ListeningPort m_brokerPort;
    ListeningPort m_sfuPort;
    ListeningPort m_sfuAdminPort;
    testsupport::ChildProcess m_run;
    testsupport::ChildProcess m_secondRun;
    // The programs a run started, which TearDown() ends should they outlive it.
    std::vector<KnownProcess> m_programsOfRuns;
};

} // namespace runcommand
