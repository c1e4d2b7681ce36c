#pragma once

#include "tools/lesson-run/ExitStatus.h"
#include "tools/lesson-run/StartedPrograms.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lessonrun {

// How a program of the run is started.
struct ChildSetup {
    // The program first: a path, or a name looked up on PATH.
    std::vector<std::string> arguments;
    // "NAME=value" each, over this process's own environment.
    std::vector<std::string> environment;
    // Descriptors for its output and errors; -1 keeps the run's own.
    int output { -1 };
    int error { -1 };
    // Its input: the run's own (a step that may ask the person something,
    // sudo its password), or /dev/null.
    bool readsRunsInput { false };
    // A process group of its own, which the run's stop signals whole with
    // all it started (a build, with its compilers, whatever their groups);
    // signals the terminal sends the run's group then do not reach it, and
    // the run ends it in its own order. Without, only the program itself is
    // signalled (the client: what it opened for the person, a browser,
    // outlives it).
    bool ownGroup { true };
    // The terminal's foreground while it runs (with ownGroup), where the
    // run has it: Ctrl-C and the terminal's questions then go to it.
    bool takesTerminal { false };
    // A descriptor of the run's that it keeps open (the checkout's lock),
    // or -1.
    int keptDescriptor { -1 };
    // The signal it gets should the run end without stopping it (kill -9).
    int parentDeathSignal { 0 };
};

// Whether the run's process group has the terminal's foreground.
bool runHasTerminal();

// A program the run started, held by a process descriptor: signals reach
// it, or, with a group of its own, everything it started while it is not
// yet collected (until then its id is this program's and no other's).
class Child {
public:
    // Starts it; nothing, and `error` says why, when it could not be.
    static std::optional<Child> start(const ChildSetup& setup, std::string& error);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Ends one still running outright and collects it.
    ~Child();

    pid_t pid() const { return m_pid; }
    // Ended (collected or not).
    bool hasEnded();
    // Ended, and, with a group of its own, nothing it started left running.
    bool hasEndedWhole();
    // How it ended, once it has.
    std::optional<ExitStatus> exitStatus();
    // Sends the signal to it, or to everything it started where it has a
    // group of its own.
    void signal(int number);
    // Stops it as the run stops by `number` (Ctrl-Z, a read of the
    // terminal from the background), with everything it started where it
    // has a group of its own: its group as the terminal would have, what is
    // outside the group too.
    void stopWithTheRun(int number);
    // Whether it, or a program of its group, is stopped (Ctrl-Z in the
    // terminal it has, a read of the terminal from the background).
    bool hasStoppedMember();
    // Continues it, and all it started, after the run was stopped and
    // continued: the terminal is its again where it takes the terminal and
    // the run has it now (the shell's fg), not where the run goes on in the
    // background (bg).
    void continueAfterSuspension();
    // Whether it has the terminal's foreground now, and whether it takes it
    // while it runs where the run has it.
    bool hasTerminal() const { return m_hasTerminal; }
    bool takesTerminal() const { return m_takesTerminal; }
    // Collects it once ended (nothing else may take its id before), and
    // gives the terminal back to the run if it had it.
    void collect();
    bool isCollected() const { return m_collected; }

private:
    Child() = default;
    void release();

    pid_t m_pid { -1 };
    int m_descriptor { -1 };
    bool m_takesTerminal { false };
    bool m_hasTerminal { false };
    bool m_collected { false };
    std::optional<ExitStatus> m_status;
    // With a group of its own.
    std::optional<StartedPrograms> m_started;
};

} // namespace lessonrun
