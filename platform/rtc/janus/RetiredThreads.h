#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace platform {

// Threads told to stop that end on their own soon (an exchange in flight is
// cancelled within about a second). Retiring one never waits: each is
// joined once it has ended, when the next one is retired, and those still
// running when the program ends are joined then. So no caller and no worker
// of a shared pool is held waiting for a thread of a session that ended.
class RetiredThreads {
public:
    // `ended` turns true as the thread's very last step.
    static void retire(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended);
};

} // namespace platform
