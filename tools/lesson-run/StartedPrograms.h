#pragma once

#include <sys/types.h>

#include <vector>

namespace lessonrun {

// Everything a program of the run that leads a process group of its own has
// started: the members of its group, and what they started in groups of
// their own (ninja gives each compiler one, a script's `setsid` a session),
// which neither a signal to the group nor the terminal's Ctrl-Z reaches.
//
// Ids are reused, so an id read from /proc proves nothing by itself. A
// member of the group is the leader's by its group's id, which is the
// leader's own while the leader is not collected. A program outside the
// group is taken for the leader's only once held by a process descriptor
// and seen, still running after the look, as a child of the leader or of a
// program held already, itself still running then. Held, it stays the
// leader's should its parent end before it (it is then no one's child the
// run could find), and signals reach it through the descriptor alone.
//
// Good only while the leader is not collected: release() comes before.
class StartedPrograms {
public:
    explicit StartedPrograms(pid_t leader);
    ~StartedPrograms();
    StartedPrograms(StartedPrograms&& other) noexcept;
    StartedPrograms& operator=(StartedPrograms&& other) noexcept;
    StartedPrograms(const StartedPrograms&) = delete;
    StartedPrograms& operator=(const StartedPrograms&) = delete;

    // Sends the signal to the group, and to each program outside it.
    void signal(int number);
    // Stops them all as the run stops by `number` (SIGTSTP, SIGTTIN): the
    // group by that signal, as the terminal would, unless the terminal
    // stopped a member of it already; the programs outside the group by
    // SIGSTOP, which nothing ignores (the kernel drops SIGTSTP in an
    // orphaned process group, such as a setsid program's).
    void stop(int number);
    // Whether a member of the group, the leader among them, is stopped.
    bool groupHasStoppedMember() const;
    // Whether all but the leader have ended.
    bool haveEndedButTheLeader();
    // Lets the held programs go, before the leader is collected.
    void release();

private:
    // A process as /proc shows it.
    struct Seen {
        pid_t pid;
        char state;
        pid_t parent;
        pid_t group;
    };
    struct Held {
        pid_t pid;
        int descriptor;
        // Its group at the last look: the group's signal reaches it there.
        pid_t group;
    };
    // Every program running now, as /proc shows it.
    static std::vector<Seen> everyProgram();
    // Lets ended programs go and holds those started since; what it saw.
    std::vector<Seen> lookAgain();
    bool tryToHold(pid_t pid);
    bool holds(pid_t pid) const;
    bool holdsRunning(pid_t pid) const;
    void signalOutsideTheGroup(int number);

    pid_t m_leader { -1 };
    std::vector<Held> m_held;
};

} // namespace lessonrun
