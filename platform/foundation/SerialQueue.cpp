/*
 * Runs tasks in order on the shared background queue: async appends under the mutex and schedules
 * a drain only when none is running, and drain takes tasks until the deque is empty.
 */
#include "platform/foundation/SerialQueue.h"

#include "platform/foundation/BackgroundQueue.h"

namespace platform {

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label)
{
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
{
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (m_draining)
            return;
        m_draining = true;
    }
    // The captured pointer keeps the queue alive until drain returns, even if every caller has let
    // it go.
    BackgroundQueue::shared().async([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain()
{
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                // Cleared under the same lock that saw the deque empty, so a concurrent async
                // either has its task picked up by this loop or schedules a new drain.
                m_draining = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace platform
