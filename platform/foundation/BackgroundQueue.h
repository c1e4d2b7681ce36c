#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// What a task on a worker does. Each kind has its own pool, so that stalled
// network exchanges never hold up the device menus or an import, and slow
// uploads (presence logs, documents) never hold up the media server's
// signalling (joins, subscriptions, keep-alives).
enum class BackgroundWork {
    General,
    Network,
    Devices,
    MediaSignalling,
};

// A small pool of worker threads for work that must not block the main
// thread (HTTP, device lists, document import). Results go back with
// dispatchMain().
class BackgroundQueue {
public:
    // The pool for general work (document import and the like).
    static BackgroundQueue& shared();
    static BackgroundQueue& forWork(BackgroundWork work);
    // Blocks until every pool has finished what was queued (tests).
    static void waitUntilEveryQueueIdle();

    explicit BackgroundQueue(std::size_t threads);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void async(std::function<void()> task);
    // Blocks until every task queued so far has finished (tests).
    void waitUntilIdle();
    // The same within `bound`; false when work was still queued or running then.
    bool waitUntilIdleFor(std::chrono::milliseconds bound);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_running { 0 };
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

} // namespace platform
