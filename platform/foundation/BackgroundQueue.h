#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A small pool of worker threads for work that must not block the main
// thread (HTTP, device lists, document import). Results go back with
// dispatchMain().
class BackgroundQueue {
public:
    static BackgroundQueue& shared();

    explicit BackgroundQueue(std::size_t threads);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void async(std::function<void()> task);
    // Blocks until every task queued so far has finished (tests).
    void waitUntilIdle();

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
