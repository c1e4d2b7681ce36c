/*
 * Keeps retired threads in one process-wide list under a mutex. Each retire first joins and drops
 * the threads whose flag says they have ended, then stores the new one. The list's destructor, run
 * at static teardown, joins whatever is left.
 */
#include "platform/rtc/janus/RetiredThreads.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Retired {
    std::thread thread;
    std::shared_ptr<const std::atomic<bool>> ended;
};

class RetiredList {
public:
    ~RetiredList()
    {
        std::lock_guard lock(m_mutex);
        for (auto& retired : m_threads)
            retired.thread.join();
    }

    void add(Retired retired)
    {
        std::lock_guard lock(m_mutex);
        // Joining a thread that has ended takes no time.
        std::erase_if(m_threads, [](Retired& old) {
            // A thread whose flag is still false may be running, so it stays; joining it here
            // would block the caller.
            if (!old.ended->load())
                return false;
            old.thread.join();
            return true;
        });
        m_threads.push_back(std::move(retired));
    }

private:
    std::mutex m_mutex;
    std::vector<Retired> m_threads;
};

} // namespace

void RetiredThreads::retire(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended)
{
    if (!thread.joinable())
        return;
    static RetiredList list;
    list.add(Retired { std::move(thread), std::move(ended) });
}

} // namespace platform
