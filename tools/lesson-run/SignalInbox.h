#pragma once

#include <optional>

namespace lessonrun {

// The run's signals, taken synchronously: they are blocked and read from a
// descriptor that the event loop waits on, so no work ever happens inside a
// handler. Taken: SIGINT, SIGTERM and SIGHUP (the stops), SIGTSTP and
// SIGTTIN (job control: the run stops its step with itself), SIGCHLD.
//
// The shell's conventions hold: a signal the run was started ignoring stays
// ignored (a run under nohup outlives its terminal), and is not taken. The
// one exception is SIGINT: a run started in the background of a script,
// where the shell had Ctrl-C ignored, takes it back, so that Ctrl-C in that
// script's terminal still stops it. SIGPIPE is ignored (a reader of the
// run's output that went away makes a write fail, not the run end) and
// SIGTTOU blocked, so that the run may take its terminal back from a step it
// had given it to.
class SignalInbox {
public:
    SignalInbox();
    ~SignalInbox();
    SignalInbox(const SignalInbox&) = delete;
    SignalInbox& operator=(const SignalInbox&) = delete;

    int descriptor() const { return m_descriptor; }
    // The next signal that came, if any; never blocks.
    std::optional<int> take();

private:
    int m_descriptor { -1 };
};

// Whether this process was started with `number` ignored. Read once, before
// the run changes any action (the first SignalInbox reads it).
bool wasIgnoredAtStart(int number);

// What a child does between fork and exec: nothing blocked and every action
// back to its default, but for those the run was started ignoring, which
// stay ignored (SIGINT and SIGTERM excepted: Ctrl-C is taken back as by
// the run itself, and SIGTERM is how the run ends its programs).
void resetSignalsForExec();

// Stops this process by `number` (SIGTSTP, SIGTTIN) as its default action
// would, and returns once it is continued.
void stopThisProcess(int number);

// Ends this process by `number` with its default action, as a program that
// a signal stopped does once it has cleaned up: a shell then knows the
// program did not handle it, and stops a loop or script around it too.
// Returns only should the process outlive it.
void endBySignal(int number);

} // namespace lessonrun
