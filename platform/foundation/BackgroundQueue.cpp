/*
 * Runs fixed pools of worker threads that share one task deque per pool: async appends a task and
 * wakes one worker, and workers take tasks from the front. Each worker counts a task as running
 * while it runs, then wakes idle waiters. Idle means an empty deque and nothing running, so
 * waiting for idle also covers tasks that running tasks queue. Destroying a pool lets its workers
 * drain the tasks left before they are joined.
 */
#include "platform/foundation/BackgroundQueue.h"

namespace platform {

BackgroundQueue& BackgroundQueue::shared() { return forWork(BackgroundWork::General); }

// Each kind builds its pool on first use: 4 threads for network and signalling, 2 for devices and
// general work. General, like any other value, falls through to the pool after the switch.
BackgroundQueue& BackgroundQueue::forWork(BackgroundWork work)
{
    // Never destroyed, so that a task still running at exit finds its queue.
    switch (work) {
    case BackgroundWork::Network: {
        static BackgroundQueue* network = new BackgroundQueue(4);
        return *network;
    }
    case BackgroundWork::MediaSignalling: {
        static BackgroundQueue* signalling = new BackgroundQueue(4);
        return *signalling;
    }
    case BackgroundWork::Devices: {
        static BackgroundQueue* devices = new BackgroundQueue(2);
        return *devices;
    }
    case BackgroundWork::General:
        break;
    }
    static BackgroundQueue* general = new BackgroundQueue(2);
    return *general;
}

void BackgroundQueue::waitUntilEveryQueueIdle()
{
    // Pools are waited on one after another, and a pool not yet used is created just to be waited
    // on.
    for (auto work : { BackgroundWork::Network, BackgroundWork::MediaSignalling, BackgroundWork::Devices, BackgroundWork::General })
        forWork(work).waitUntilIdle();
}

BackgroundQueue::BackgroundQueue(std::size_t threads)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

// Setting m_stopping under the lock before notifying ensures no worker misses the wake-up.
BackgroundQueue::~BackgroundQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void BackgroundQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void BackgroundQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_running == 0; });
}

bool BackgroundQueue::waitUntilIdleFor(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, bound, [this] { return m_tasks.empty() && m_running == 0; });
}

void BackgroundQueue::work()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // A worker returns only when stopping and the deque is empty, so tasks queued before
            // destruction still run.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            ++m_running;
        }
        task();
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        // Notified after the count drops, so waiters see the new count when they re-check.
        m_idle.notify_all();
    }
}

} // namespace platform
