#pragma once

#include <csignal>
#include <functional>

namespace platform {

// SIGTERM, SIGINT and SIGHUP, taken synchronously: blocked from the program's
// start, so that every thread it starts inherits the block and none of them
// is ever interrupted (nor the process ended outright) by one, then read
// from a signalfd that the main run loop watches and handed to a function on
// the main thread. There is no signal handler, so no work runs inside one.
//
// A signal that comes before the loop runs waits, blocked, and is handed
// over in the loop's first turn. Each is taken also when the process was
// started ignoring it: a script's background starts its programs with SIGINT
// ignored, and the run that started them still stops them with it.
class StopSignals {
public:
    // Blocks the three on the calling thread, which should be the only one
    // yet: a thread started before keeps taking them itself, and would end
    // the process on one. Without a signalfd (descriptors exhausted) the
    // process is left as it was, and the signals end it outright.
    StopSignals();
    // Stops watching and, unless holdUntilExit() was called, puts back the
    // signal mask the calling thread had.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether the signals are taken through the signalfd.
    bool isTaking() const { return m_descriptor >= 0; }
    // From now on, in a turn of the main run loop, calls `onSignal` with the
    // number of each signal taken. Main thread.
    void deliverTo(std::function<void(int signal)> onSignal);
    // The program is ending: the signals stay blocked and unread until the
    // process has exited, so one that comes now cannot cut short its end.
    void holdUntilExit() { m_held = true; }

    // "SIGTERM", "SIGINT", "SIGHUP".
    static const char* name(int signal);

private:
    void readPending();
    void restore();

    int m_descriptor { -1 };
    bool m_held { false };
    bool m_blocked { false };
    sigset_t m_previousMask {};
    std::function<void(int)> m_onSignal;
};

} // namespace platform
