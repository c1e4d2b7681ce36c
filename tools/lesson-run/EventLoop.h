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
// loop: whoever waits on a child looks at it on every turn.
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

private:
    void turn(std::optional<Clock::time_point> until);
    void takeSignals();

    SignalInbox m_signals;
    int m_epoll { -1 };
    std::map<int, std::function<void()>> m_watched;
    std::map<int, std::function<void()>> m_turnChecks;
    int m_nextCheck { 1 };
    std::optional<int> m_stopSignal;
};

} // namespace lessonrun
