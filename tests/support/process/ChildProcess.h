#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A program a test runs beside itself (a server, a participant, a command-line
// client): started with its own arguments and environment, its standard
// streams where the test wants them, and ended when the object goes.
class ChildProcess {
public:
    struct Setup {
        // The program first: a path, or a name looked up on PATH.
        std::vector<std::string> arguments;
        // "NAME=value" each; this process's own environment when none.
        std::optional<std::vector<std::string>> environment;
        // Descriptors of this process for its standard streams; -1 sends
        // input from /dev/null, and output and error to `log`.
        int input { -1 };
        int output { -1 };
        int error { -1 };
        // The file (made when missing, appended to) that takes the output and
        // error not given a descriptor; /dev/null when empty.
        std::filesystem::path log;
    };

    ChildProcess() = default;
    explicit ChildProcess(const Setup& setup) { start(setup); }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (after stopping one still running); false when it
    // could not be started.
    bool start(const Setup& setup);
    // Running as far as this object knows: started, and not yet seen ending.
    bool isRunning() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Whether it ended by itself within `within`; an ended process is
    // collected and no longer running.
    bool hasEnded(std::chrono::milliseconds within = std::chrono::milliseconds(0));
    // Waits as long as it takes for it to end by itself; its wait status, or
    // nothing when none was running.
    std::optional<int> waitForExit();
    // The wait status it ended with, once collected (by hasEnded() or
    // waitForExit()); nothing before, or when it was ended by stop() or kill().
    std::optional<int> exitStatus() const { return m_exitStatus; }
    // Sends a signal to it (SIGSTOP, SIGCONT) while it runs.
    void signal(int number) const;
    // Sends a signal to the process group it leads (started with setsid, for
    // one), while it has not been collected: till then its id, and so the
    // group's, is this object's and no other program's.
    void signalGroup(int number) const;
    // Asks it to end (SIGTERM, after SIGCONT for a stopped one), ends it
    // outright (SIGKILL) when it has not within `grace`, and collects it.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
    // Ends it outright and collects it.
    void kill();

private:
    pid_t m_pid { -1 };
    std::optional<int> m_exitStatus;
};

// This process's environment ("NAME=value" each) less the variables whose
// entries start with any of `prefixes` ("DISPLAY=", "XDG_").
std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> prefixes);

} // namespace testsupport
