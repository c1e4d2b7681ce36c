/*
 * Runs the main thread's work: tasks posted from any thread under a mutex, timers held weakly and
 * delayed calls held strongly, ordered by due time and then by sequence number, and descriptors
 * polled each turn. runOnce() is the core: back-end events, ready descriptors, posted tasks, then
 * due items one at a time with the posted tasks drained after each. Only when none of that ran
 * does it wait on the event source, up to the earliest due time, and repeat the steps once. run(),
 * runUntil() and advance() are built from these steps, advance() stepping a ManualClock to each
 * due time. The headless source waits on a condition variable, or in poll() with an eventfd while
 * descriptors are watched.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <limits>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The value for "nothing scheduled": earliestDue() returns it when no timer or call is pending,
// and runOnce() then keeps its full wait.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The headless back end: a condition variable that posts and timers wake.
// While the loop watches descriptors it waits in poll() on them instead,
// together with an eventfd that wakeUp() then signals as well.
class ConditionEventSource final : public RunLoopEventSource {
public:
    ~ConditionEventSource() override
    {
        if (int wake = m_wakeDescriptor.load(); wake >= 0)
            ::close(wake);
    }
    void waitForEvents(std::int64_t timeoutNanos) override
    {
        std::unique_lock lock(m_mutex);
        // A wake-up that came before this call ends it at once. While descriptors are watched,
        // poll() runs without the mutex, so a worker's wakeUp() is not held up; the eventfd it
        // also writes ends the poll.
        if (!m_woken && !m_watched.empty()) {
            // A wake-up from now on also makes the eventfd readable.
            lock.unlock();
            waitOnDescriptors(timeoutNanos);
            lock.lock();
        } else if (!m_woken) {
            if (timeoutNanos < 0)
                m_condition.wait(lock, [this] { return m_woken; });
            else
                m_condition.wait_for(lock, std::chrono::nanoseconds(timeoutNanos), [this] { return m_woken; });
        }
        // Cleared whatever ended the wait, so one wake-up ends one wait; the tasks it announced
        // are found by the drain that follows.
        m_woken = false;
    }
    void wakeUp() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_condition.notify_one();
        // The descriptor is read atomically because the main thread may be making it while a
        // worker wakes the source.
        if (int wake = m_wakeDescriptor.load(); wake >= 0) {
            std::uint64_t one = 1;
            // A counter at its limit wakes the loop already.
            [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
        }
    }
    void setWatchedDescriptors(std::vector<int> descriptors) override
    {
        m_watched = std::move(descriptors);
        // The eventfd is made once, for the first non-empty list, and kept after the list empties;
        // after a failure it is not tried again.
        if (m_watched.empty() || m_wakeDescriptor.load() >= 0 || m_wakeFailed)
            return;
        // Non-blocking, so the draining read in waitOnDescriptors() returns at once when nothing
        // was written.
        int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            m_wakeFailed = true;
            Log::write("run loop: cannot make the wake descriptor (errno " + std::to_string(errno)
                + "); the loop looks for posted work every 10 ms while it watches descriptors");
            return;
        }
        m_wakeDescriptor = wake;
    }

private:
    void waitOnDescriptors(std::int64_t timeoutNanos)
    {
        int wake = m_wakeDescriptor.load();
        std::vector<pollfd> descriptors;
        if (wake >= 0)
            descriptors.push_back({ wake, POLLIN, 0 });
        for (int watched : m_watched)
            descriptors.push_back({ watched, POLLIN, 0 });
        // Rounds up to whole milliseconds so the wait does not end before the due time: 1 ns gives
        // 1 ms, 1,500,000 ns gives 2 ms; the 2^30 ms cap keeps the value an int.
        int timeoutMillis = -1;
        if (timeoutNanos >= 0)
            timeoutMillis = static_cast<int>(std::min<std::int64_t>((timeoutNanos + 999'999) / 1'000'000, 1 << 30));
        // Without an eventfd a post from another thread cannot end poll(), so the wait is cut to
        // 10 ms: no limit gives 10, 50 gives 10, 4 stays 4.
        if (wake < 0 && (timeoutMillis < 0 || timeoutMillis > 10))
            timeoutMillis = 10;
        ::poll(descriptors.data(), descriptors.size(), timeoutMillis);
        // Reading an eventfd returns its counter and sets it to zero, so the next poll() does not
        // end at once on an old wake-up.
        std::uint64_t count = 0;
        if (wake >= 0)
            [[maybe_unused]] auto drained = ::read(wake, &count, sizeof count);
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken { false };
    // Main thread only.
    std::vector<int> m_watched;
    bool m_wakeFailed { false };
    // Made by the main thread while workers may already wake the source.
    std::atomic<int> m_wakeDescriptor { -1 };
};

// Common timers fire in every mode; Default timers only in the Default mode, so they wait while a
// tracking loop runs in EventTracking.
bool firesIn(TimerModes modes, RunLoopMode mode)
{
    return modes == TimerModes::Common || mode == RunLoopMode::Default;
}

} // namespace

// m_calls holds the strong reference until the call is done or cancelled and pruned; the handle
// holds only a weak one.
struct DelayedCall::State {
    std::int64_t due { 0 };
    std::uint64_t sequence { 0 };
    std::function<void()> task;
    bool cancelled { false };
    bool done { false };
};

void DelayedCall::cancel()
{
    // Only marks the state; pruneTimers() drops the call at the start of the next earliestDue() or
    // fireOneDue().
    if (auto state = m_state.lock())
        state->cancelled = true;
}

bool DelayedCall::isPending() const
{
    auto state = m_state.lock();
    // False once the state is gone, which happens after the call is pruned and the schedule lambda
    // has run.
    return state && !state->cancelled && !state->done;
}

RunLoop& RunLoop::main()
{
    // Never destroyed: worker threads may still post while the process exits.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

// The thread that first calls main() becomes the main thread until adoptCurrentThreadAsMain()
// names another.
RunLoop::RunLoop()
    : m_clock(std::make_shared<SystemClock>())
    , m_source(std::make_shared<ConditionEventSource>())
    , m_mainThread(std::this_thread::get_id())
{
}

void RunLoop::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

// A manual clock turns off the catch-up of repeating timers and the cut of a wait to the earliest
// due time.
bool RunLoop::usesManualClock() const { return dynamic_cast<const ManualClock*>(m_clock.get()) != nullptr; }

void RunLoop::setEventSource(std::shared_ptr<RunLoopEventSource> source)
{
    replaceEventSource(source ? std::move(source) : std::make_shared<ConditionEventSource>());
}

void RunLoop::replaceEventSource(std::shared_ptr<RunLoopEventSource> source)
{
    // A worker may be waking the old source right now: it holds its own
    // reference, so the old one goes only once that wake-up is done, here
    // or on the worker. A task it posted is run before the loop next waits.
    std::shared_ptr<RunLoopEventSource> replaced;
    {
        std::lock_guard lock(m_postedMutex);
        replaced = std::exchange(m_source, std::move(source));
    }
    // The new source is given the current watch list, so descriptor watching goes on across the
    // replacement.
    m_source->setWatchedDescriptors(watchedDescriptors());
}

void RunLoop::watchDescriptor(int descriptor, std::function<void()> onReadable)
{
    // The entry is replaced rather than added for a descriptor already watched, so each descriptor
    // appears once and keeps its place.
    auto function = std::make_shared<std::function<void()>>(std::move(onReadable));
    auto watched = std::find_if(m_watched.begin(), m_watched.end(),
        [descriptor](const WatchedDescriptor& each) { return each.descriptor == descriptor; });
    if (watched != m_watched.end())
        watched->onReadable = std::move(function);
    else
        m_watched.push_back({ descriptor, std::move(function) });
    m_source->setWatchedDescriptors(watchedDescriptors());
}

void RunLoop::stopWatchingDescriptor(int descriptor)
{
    // erase_if() returns the count removed; the source is told only when the list changed.
    if (std::erase_if(m_watched, [descriptor](const WatchedDescriptor& each) { return each.descriptor == descriptor; }))
        m_source->setWatchedDescriptors(watchedDescriptors());
}

std::vector<int> RunLoop::watchedDescriptors() const
{
    std::vector<int> descriptors;
    for (const auto& watched : m_watched)
        descriptors.push_back(watched.descriptor);
    return descriptors;
}

bool RunLoop::dispatchReadyDescriptors()
{
    if (m_watched.empty())
        return false;
    std::vector<pollfd> descriptors;
    for (const auto& watched : m_watched)
        descriptors.push_back({ watched.descriptor, POLLIN, 0 });
    // A zero timeout makes this a check that never blocks; an error or nothing ready returns
    // false.
    if (::poll(descriptors.data(), descriptors.size(), 0) <= 0)
        return false;
    bool ran = false;
    for (const auto& ready : descriptors) {
        // POLLHUP and POLLERR also count here, so the function runs for a descriptor closed at the
        // other end.
        if (ready.revents == 0)
            continue;
        // An earlier function may have stopped this watch.
        auto watched = std::find_if(m_watched.begin(), m_watched.end(),
            [&ready](const WatchedDescriptor& each) { return each.descriptor == ready.fd; });
        if (watched == m_watched.end())
            continue;
        if (ready.revents & POLLNVAL) {
            // Else every wait would end at once on it.
            Log::write("run loop: descriptor " + std::to_string(ready.fd) + " is not open; it is no longer watched");
            stopWatchingDescriptor(ready.fd);
            continue;
        }
        // The shared pointer copy keeps the function alive if it stops its own watch, which erases
        // the entry and its iterator.
        auto onReadable = watched->onReadable;
        ran = true;
        (*onReadable)();
    }
    return ran;
}

void RunLoop::post(std::function<void()> task)
{
    std::shared_ptr<RunLoopEventSource> source;
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(task));
        // The source is copied under the lock so it stays alive through wakeUp() even if the main
        // thread replaces it meanwhile; wakeUp() runs outside the lock.
        source = m_source;
    }
    source->wakeUp();
}

DelayedCall RunLoop::performAfter(double delaySeconds, std::function<void()> task)
{
    auto state = std::make_shared<DelayedCall::State>();
    state->task = std::move(task);
    DelayedCall handle(state);
    // A negative delay counts as zero. From another thread the due time is taken when the main
    // thread runs the posted schedule, so m_calls is only touched on the main thread.
    auto schedule = [this, state, delay = secondsToNanos(std::max(0.0, delaySeconds))] {
        state->due = nowNanos() + delay;
        state->sequence = nextSequence();
        m_calls.push_back(state);
    };
    if (isMainThread())
        schedule();
    else
        post(schedule);
    return handle;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) { m_timers.push_back(timer); }

// Runs the tasks posted so far; those they post wait for the next turn.
// Each is taken off the queue only when it runs: a task that runs the loop
// itself (a menu tracking the mouse, a drag, a wait for an answer) would
// otherwise hold back every task behind it until it returns, say each
// picture handed over by a media thread, whose next one waits on it.
bool RunLoop::drainPostedTasks()
{
    // The count is taken first so tasks posted while draining wait for the next turn.
    std::size_t waiting = 0;
    {
        std::lock_guard lock(m_postedMutex);
        waiting = m_posted.size();
    }
    bool ran = false;
    for (; waiting > 0; --waiting) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_postedMutex);
            // An inner loop ran the rest already.
            if (m_posted.empty())
                break;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        ran = true;
        task();
    }
    return ran;
}

void RunLoop::pruneTimers()
{
    std::erase_if(m_timers, [](const std::weak_ptr<Timer>& weak) {
        auto timer = weak.lock();
        return !timer || !timer->isValid();
    });
    // Timers whose owner let go or that were invalidated go, as do calls cancelled or done.
    std::erase_if(m_calls, [](const auto& call) { return call->cancelled || call->done; });
}

std::int64_t RunLoop::earliestDue(RunLoopMode mode)
{
    pruneTimers();
    std::int64_t earliest = kNever;
    for (auto& weak : m_timers) {
        auto timer = weak.lock();
        if (timer && firesIn(timer->modes(), mode))
            earliest = std::min(earliest, timer->fireNanos());
    }
    // Calls are not filtered by mode: they fire in every mode.
    for (auto& call : m_calls)
        earliest = std::min(earliest, call->due);
    return earliest;
}

bool RunLoop::fireOneDue(std::int64_t limit, RunLoopMode mode)
{
    pruneTimers();
    // Earliest due first; equal due times in the order they were scheduled.
    std::shared_ptr<Timer> bestTimer;
    std::shared_ptr<DelayedCall::State> bestCall;
    // Sequence numbers come from nextSequence() at scheduling, so of two items due at the same
    // nanosecond the one scheduled first wins.
    Due best { kNever, 0 };
    auto better = [&best](Due candidate) {
        return candidate.due < best.due || (candidate.due == best.due && candidate.sequence < best.sequence);
    };
    for (auto& weak : m_timers) {
        auto timer = weak.lock();
        if (!timer || !firesIn(timer->modes(), mode) || timer->fireNanos() > limit)
            continue;
        Due candidate { timer->fireNanos(), timer->sequence() };
        if (better(candidate)) {
            best = candidate;
            bestTimer = timer;
        }
    }
    for (auto& call : m_calls) {
        if (call->due > limit)
            continue;
        Due candidate { call->due, call->sequence };
        if (better(candidate)) {
            best = candidate;
            // A call that beats the best timer so far clears it, so one turn of this function
            // fires exactly one item.
            bestTimer.reset();
            bestCall = call;
        }
    }
    if (bestTimer) {
        if (bestTimer->repeats()) {
            // Keep the original cadence; a loop that fell behind skips the
            // beats it missed instead of firing them in a burst.
            std::int64_t next = bestTimer->m_fireNanos + std::max<std::int64_t>(bestTimer->m_intervalNanos, 1);
            std::int64_t now = nowNanos();
            if (next <= now && !usesManualClock())
                next += ((now - next) / std::max<std::int64_t>(bestTimer->m_intervalNanos, 1) + 1)
                    * std::max<std::int64_t>(bestTimer->m_intervalNanos, 1);
            bestTimer->m_fireNanos = next;
            // The new time and sequence are set before the callback runs, so a repeating timer
            // re-queues behind items already due at the same time.
            bestTimer->m_sequence = nextSequence();
        }
        bestTimer->fire();
        return true;
    }
    if (bestCall) {
        // Marked done before running, so isPending() is false inside the task and a nested turn
        // cannot fire it again.
        bestCall->done = true;
        auto task = std::move(bestCall->task);
        if (task)
            task();
        return true;
    }
    return false;
}

void RunLoop::runOnce(RunLoopMode mode, double maxWaitSeconds)
{
    // Saved and restored, so a nested turn in another mode leaves the outer turn's mode as it was.
    RunLoopMode previous = m_mode;
    m_mode = mode;
    m_source->dispatchPendingEvents();
    bool didWork = dispatchReadyDescriptors();
    // The drain is on the left so the || never skips it.
    didWork = drainPostedTasks() || didWork;
    // Time is read once: items that come due while firing wait for the next turn. With a manual
    // clock a repeating timer that is behind fires once per missed beat in this loop.
    std::int64_t now = nowNanos();
    while (fireOneDue(now, mode)) {
        didWork = true;
        drainPostedTasks();
    }
    // A turn that did work returns without waiting, so the caller's next turn looks again.
    if (!didWork && maxWaitSeconds > 0) {
        std::int64_t wait = secondsToNanos(maxWaitSeconds);
        if (!usesManualClock()) {
            std::int64_t due = earliestDue(mode);
            // A due time already past clamps the wait to 0.
            if (due != kNever)
                wait = std::clamp<std::int64_t>(due - nowNanos(), 0, wait);
        }
        m_source->waitForEvents(wait);
        // After the wait the steps run once more, so whatever ended it is handled within this
        // turn.
        m_source->dispatchPendingEvents();
        dispatchReadyDescriptors();
        drainPostedTasks();
        now = nowNanos();
        while (fireOneDue(now, mode))
            drainPostedTasks();
    }
    m_mode = previous;
}

void RunLoop::run()
{
    // Cleared at the start, so a stop() made before this run does not end it; each turn waits up
    // to an hour unless a post, a wake-up or a due time ends it sooner.
    m_stopRequested = false;
    while (!m_stopRequested)
        runOnce(RunLoopMode::Default, 3600);
}

void RunLoop::stop()
{
    m_stopRequested = true;
    m_source->wakeUp();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeoutSeconds, RunLoopMode mode)
{
    // The deadline is in real time, independent of the loop's clock, so a manual clock cannot
    // stall it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(secondsToNanos(realTimeoutSeconds));
    while (true) {
        runOnce(mode, 0);
        if (done())
            return true;
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds(0))
            return false;
        // Waits at most 50 ms at a time, so `done` is checked again even when nothing wakes the
        // loop.
        runOnce(mode, std::min(0.05, std::chrono::duration<double>(left).count()));
        if (done())
            return true;
    }
}

void RunLoop::advance(double seconds, RunLoopMode mode)
{
    auto* manual = dynamic_cast<ManualClock*>(m_clock.get());
    if (!manual) {
        runOnce(mode, 0);
        return;
    }
    RunLoopMode previous = m_mode;
    m_mode = mode;
    // Example: clock at 0, a timer repeating every 0.5 due at 0.3, advance(1): it fires at 0.3 and
    // 0.8, the next due 1.3 passes the target, and the clock ends at 1.0. An item due exactly at
    // the target fires.
    std::int64_t target = manual->nanos() + secondsToNanos(std::max(0.0, seconds));
    drainPostedTasks();
    while (true) {
        std::int64_t due = earliestDue(mode);
        if (due > target)
            break;
        // Never moves backwards, so an item already overdue fires at the present time.
        manual->setNanos(std::max(due, manual->nanos()));
        fireOneDue(manual->nanos(), mode);
        drainPostedTasks();
    }
    manual->setNanos(target);
    drainPostedTasks();
    m_mode = previous;
}

void RunLoop::resetForTesting()
{
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.clear();
    }
    m_timers.clear();
    m_calls.clear();
    m_watched.clear();
    m_clock = std::make_shared<SystemClock>();
    // m_watched is cleared before the new source is made, so it starts with an empty watch list.
    replaceEventSource(std::make_shared<ConditionEventSource>());
    m_mode = RunLoopMode::Default;
    m_stopRequested = false;
    adoptCurrentThreadAsMain();
}

std::shared_ptr<Timer> Timer::scheduled(double intervalSeconds, bool repeats, Callback callback, TimerModes modes)
{
    auto& loop = RunLoop::main();
    // The loop holds the timer only weakly, so the returned pointer is its only owner; dropping it
    // ends the timer at the next prune.
    std::shared_ptr<Timer> timer(new Timer);
    timer->m_callback = std::move(callback);
    // A negative interval counts as 0; the first fire is one interval after the loop's current
    // time.
    timer->m_intervalNanos = std::max<std::int64_t>(secondsToNanos(intervalSeconds), 0);
    timer->m_repeats = repeats;
    timer->m_modes = modes;
    timer->m_fireNanos = loop.nowNanos() + timer->m_intervalNanos;
    timer->m_sequence = loop.nextSequence();
    loop.addTimer(timer);
    return timer;
}

void Timer::fire()
{
    if (!m_valid)
        return;
    // Hold ourselves: the callback may drop the owner's last reference.
    auto self = shared_from_this();
    // A one-shot timer is invalid before its callback runs, so the callback sees isValid() false.
    if (!m_repeats)
        m_valid = false;
    if (m_callback)
        m_callback(*this);
}

void dispatchMain(std::function<void()> task) { RunLoop::main().post(std::move(task)); }

void dispatchMainSync(const std::function<void()>& task)
{
    auto& loop = RunLoop::main();
    if (loop.isMainThread()) {
        task();
        return;
    }
    std::promise<void> finished;
    auto future = finished.get_future();
    // The by-reference captures stay valid because the caller stays blocked in wait() until the
    // task has set the promise.
    loop.post([&task, &finished] {
        task();
        finished.set_value();
    });
    future.wait();
}

void dispatchBackground(std::function<void()> task, BackgroundWork work)
{
    BackgroundQueue::forWork(work).async(std::move(task));
}

DelayedCall dispatchAfter(double delaySeconds, std::function<void()> task)
{
    // From a worker thread the delay counts from when the main thread runs the posted schedule.
    return RunLoop::main().performAfter(delaySeconds, std::move(task));
}

} // namespace platform
