#pragma once

#include "platform/foundation/IgnoredAtStart.h"

#include <csignal>
#include <functional>
#include <optional>

namespace platform {

// SIGTERM, SIGINT and SIGHUP, taken synchronously: blocked from the program's
// start, so that every thread it starts inherits the block and none of them
// is ever interrupted (nor the process ended outright) by one, then read
// from a signalfd that the main run loop watches and handed to a function on
// the main thread. There is no signal handler, so no work runs inside one.
//
// A signal that comes before the loop runs waits, blocked, and is handed
// over in the loop's first turn. One the process was started ignoring stays
// ignored, as the shell's convention has it (SIGHUP under nohup): it is
// neither blocked nor read, and comes to nothing. SIGINT is the exception:
// a script's background starts its programs with it ignored, and the run
// that started them still stops them with it, so it is taken all the same.
//
// A program that ends because of a stop signal ends by it (endProgramBy()),
// so that a shell loop or script around it stops as well.
class StopSignals {
public:
    // Blocks the signals it takes on the calling thread, which should be the
    // only one yet: a thread started before keeps taking them itself, and
    // would end the process on one. Without a signalfd (descriptors
    // exhausted) the process is left as it was, and the signals end it
    // outright.
    explicit StopSignals(const IgnoredAtStart& ignoredAtStart = IgnoredAtStart::ofThisProcess());
    // Stops watching and, unless holdUntilExit() was called, puts back the
    // signal mask the calling thread had.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether the signals are taken through the signalfd.
    bool isTaking() const { return m_descriptor >= 0; }
    // Whether `signal` is one of those taken (not one left ignored).
    bool takes(int signal) const { return sigismember(&m_taken, signal) == 1; }
    // From now on, in a turn of the main run loop, calls `onSignal` with the
    // number of each signal taken. Main thread.
    void deliverTo(std::function<void(int signal)> onSignal);
    // The program is ending: the signals stay blocked and unread until the
    // process has exited, so one that comes now cannot cut short its end.
    void holdUntilExit() { m_held = true; }

    // The program ends because of the stop signal `signal`. Its end runs as
    // any other (the exit waits, then exit and its handlers), and at its very
    // end, rather than exiting with a status, the process puts the signal
    // back to its default action, unblocks it and raises it, so that its
    // parent sees it ended by that signal (once a StopSignals has been made,
    // which puts that last step in place). The first call counts.
    static void endProgramBy(int signal);
    // The signal the program ends by; nothing when it ends with its status.
    static std::optional<int> endingSignal();

    // "SIGTERM", "SIGINT", "SIGHUP".
    static const char* name(int signal);

private:
    void readPending();
    void restore();

    int m_descriptor { -1 };
    bool m_held { false };
    bool m_blocked { false };
    sigset_t m_taken {};
    sigset_t m_previousMask {};
    std::function<void(int)> m_onSignal;
};

} // namespace platform
