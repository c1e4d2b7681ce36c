#pragma once

#include "tools/lesson-run/SignalInbox.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace lessonrun {

using Clock = std::chrono::steady_clock;

// The run's one loop: it waits on the descriptors it watches, the signal
// inbox and its timers, all on the one thread. A stop signal (SIGINT,
// SIGTERM, SIGHUP) is noted, the first one kept; waits that the run's stop
// may cut short end when it comes. A child's end (SIGCHLD) only wakes the
// loop: whoever waits on a child looks at it on every turn. Ctrl-Z (SIGTSTP)
// and a read of the terminal from the background (SIGTTIN) stop the run
// where it is, as they stop any program: the suspension's hooks stop and
// resume what the run has outside its own process group (its step), and a
// wait's deadline moves on by the time the run spent stopped.
class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Calls `onReadable` on each turn while `descriptor` has something to
    // read or has been closed at its other end.
    void watch(int descriptor, std::function<void()> onReadable);
    void unwatch(int descriptor);
    // Calls `check` at the end of every turn (a child's end, a pause over).
    int addTurnCheck(std::function<void()> check);
    void removeTurnCheck(int id);

    enum class Outcome { done, timedOut, stopped };
    enum class Stops { endTheWait, areIgnored };
    // Turns until `done()` holds, `deadline` passes, or (with
    // Stops::endTheWait) a stop signal has come, this one or an earlier one.
    Outcome runUntil(const std::function<bool()>& done, std::optional<Clock::time_point> deadline = std::nullopt,
        Stops stops = Stops::endTheWait);

    // The first stop signal that came, if any.
    std::optional<int> stopSignal() const { return m_stopSignal; }
    // Notes a stop signal as if it had come (one a step alone heard).
    void noteStopSignal(int number);

    // Called with the job-control signal before the run stops itself by
    // it, and after it is continued.
    struct Suspension {
        std::function<void(int signal)> beforeStop;
        std::function<void()> afterContinue;
    };
    void setSuspension(Suspension suspension) { m_suspension = std::move(suspension); }

private:
    void turn(std::optional<Clock::time_point> until);
    void takeSignals();
    void suspend(int number);

    SignalInbox m_signals;
    int m_epoll { -1 };
    std::map<int, std::function<void()>> m_watched;
    std::map<int, std::function<void()>> m_turnChecks;
    int m_nextCheck { 1 };
    std::optional<int> m_stopSignal;
    Suspension m_suspension;
    // All the time the run has spent stopped.
    Clock::duration m_suspended { 0 };
};

} // namespace lessonrun
