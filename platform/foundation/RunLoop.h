#pragma once

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The mode the loop runs in. A drag's tracking loop runs in EventTracking,
// where only timers scheduled for the common modes fire.
enum class RunLoopMode { Default, EventTracking };
enum class TimerModes { Default, Common };

// What the loop waits on between turns: a condition variable when headless,
// the display connection when on screen, and besides either the descriptors
// the loop watches. wakeUp() may be called from any thread.
class RunLoopEventSource {
public:
    virtual ~RunLoopEventSource() = default;
    // Blocks until woken, an event arrives, a watched descriptor can be read
    // or `timeoutNanos` passes (< 0: no limit).
    virtual void waitForEvents(std::int64_t timeoutNanos) = 0;
    virtual void wakeUp() = 0;
    // Delivers whatever the back end has queued (window-system events).
    virtual void dispatchPendingEvents() { }
    // The descriptors the loop watches now (main thread). A source that
    // cannot wait on them leaves them to be looked at once a turn.
    virtual void setWatchedDescriptors(std::vector<int>) { }
};

class Timer;

// A cancellable handle of a call scheduled with performAfter(). Dropping the
// handle does not cancel the call.
class DelayedCall {
public:
    struct State;
    DelayedCall() = default;
    explicit DelayedCall(std::weak_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    void cancel();
    bool isPending() const;

private:
    std::weak_ptr<State> m_state;
};

class RunLoop {
public:
    static RunLoop& main();

    // --- time
    void setClock(std::shared_ptr<Clock> clock);
    const Clock& clock() const { return *m_clock; }
    std::int64_t nowNanos() const { return m_clock->nanos(); }
    double now() const { return m_clock->now(); }
    bool usesManualClock() const;

    // --- threads
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread; }
    // Makes the calling thread the main thread (tests and the program's entry).
    void adoptCurrentThreadAsMain() { m_mainThread = std::this_thread::get_id(); }

    // --- work
    // Queues `task` for the main thread. Safe from any thread. Tasks run
    // once each, in the order posted; one that runs the loop itself holds
    // back none of those posted before it ran.
    void post(std::function<void()> task);
    // Runs `task` on the main queue after `delaySeconds`, in every mode.
    DelayedCall performAfter(double delaySeconds, std::function<void()> task);

    // --- descriptors
    // Runs `onReadable` on the main thread, in a turn of the loop in any
    // mode, while `descriptor` has something to read (or is closed at the
    // other end); a wait of the loop ends when it has. `onReadable` reads
    // it. Main thread; the caller keeps the descriptor open while it is
    // watched. A descriptor watched again takes the new function.
    void watchDescriptor(int descriptor, std::function<void()> onReadable);
    void stopWatchingDescriptor(int descriptor);

    // --- running
    void setEventSource(std::shared_ptr<RunLoopEventSource> source);
    // One turn: pending events, posted tasks, due timers. Waits at most
    // `maxWaitSeconds` for something to do when nothing is ready.
    void runOnce(RunLoopMode mode = RunLoopMode::Default, double maxWaitSeconds = 0);
    // Runs until stop() is called.
    void run();
    void stop();
    // Runs turns until `done` holds or `realTimeoutSeconds` of real time pass.
    // For tests and for callers that must wait on background work.
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds = 10,
        RunLoopMode mode = RunLoopMode::Default);
    // Manual clock only: moves time forward, firing each due timer and
    // delayed call at its own due time, in order, then settles posted tasks.
    void advance(double seconds, RunLoopMode mode = RunLoopMode::Default);
    RunLoopMode currentMode() const { return m_mode; }

    // Drops every timer, call and task and returns to the system clock.
    void resetForTesting();

    // Used by Timer.
    void addTimer(const std::shared_ptr<Timer>& timer);
    std::uint64_t nextSequence() { return ++m_sequence; }

private:
    RunLoop();
    struct Due {
        std::int64_t due;
        std::uint64_t sequence;
    };
    bool drainPostedTasks();
    // Fires at most one timer or call due at or before `limit`; returns whether it did.
    bool fireOneDue(std::int64_t limit, RunLoopMode mode);
    std::int64_t earliestDue(RunLoopMode mode);
    void pruneTimers();
    void replaceEventSource(std::shared_ptr<RunLoopEventSource> source);
    // Runs the functions of the watched descriptors that can be read now; returns whether any ran.
    bool dispatchReadyDescriptors();
    std::vector<int> watchedDescriptors() const;

    std::shared_ptr<Clock> m_clock;
    // Replaced on the main thread under m_postedMutex, which other threads
    // take to read it; the main thread itself reads it freely.
    std::shared_ptr<RunLoopEventSource> m_source;
    std::thread::id m_mainThread;
    RunLoopMode m_mode { RunLoopMode::Default };
    bool m_stopRequested { false };
    std::uint64_t m_sequence { 0 };

    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;

    std::vector<std::weak_ptr<Timer>> m_timers;
    std::vector<std::shared_ptr<DelayedCall::State>> m_calls;

    struct WatchedDescriptor {
        int descriptor;
        // Shared, so that a function that stops its own watch runs to its end.
        std::shared_ptr<std::function<void()>> onReadable;
    };
    // Main thread only.
    std::vector<WatchedDescriptor> m_watched;
};

// A timer on the main run loop. Its owner keeps the shared pointer; when the
// owner lets go, the timer stops, so a destroyed object is never called back.
// Invalidating the timer from inside its own callback is safe.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    [[nodiscard]] static std::shared_ptr<Timer> scheduled(
        double intervalSeconds, bool repeats, Callback callback, TimerModes modes = TimerModes::Default);

    // The callback runs only while `target` lives; once it is gone the timer
    // invalidates itself.
    template<typename T>
    [[nodiscard]] static std::shared_ptr<Timer> scheduled(double intervalSeconds, bool repeats,
        std::weak_ptr<T> target, std::function<void(T&, Timer&)> callback, TimerModes modes = TimerModes::Default)
    {
        return scheduled(
            intervalSeconds, repeats,
            [target = std::move(target), callback = std::move(callback)](Timer& timer) {
                if (auto strong = target.lock())
                    callback(*strong, timer);
                else
                    timer.invalidate();
            },
            modes);
    }

    ~Timer() = default;

    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    double interval() const { return static_cast<double>(m_intervalNanos) / 1e9; }
    bool repeats() const { return m_repeats; }
    TimerModes modes() const { return m_modes; }
    std::int64_t fireNanos() const { return m_fireNanos; }
    std::uint64_t sequence() const { return m_sequence; }
    // Runs the callback now; a one-shot timer is invalidated by it.
    void fire();

private:
    Timer() = default;
    friend class RunLoop;

    Callback m_callback;
    std::int64_t m_intervalNanos { 0 };
    std::int64_t m_fireNanos { 0 };
    std::uint64_t m_sequence { 0 };
    bool m_repeats { false };
    bool m_valid { true };
    TimerModes m_modes { TimerModes::Default };
};

// The queues the rest of the program uses.
void dispatchMain(std::function<void()> task);
// Runs `task` on the main thread and waits for it; runs it at once when the
// caller already is the main thread, so it can never wait on itself.
void dispatchMainSync(const std::function<void()>& task);
// Runs `task` on a worker thread of the pool for its kind of work.
void dispatchBackground(std::function<void()> task, BackgroundWork work = BackgroundWork::General);
DelayedCall dispatchAfter(double delaySeconds, std::function<void()> task);

} // namespace platform
