#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Waits until `done` holds, looking every `every`; false once `bound` has
// passed. The bound only keeps a broken test from hanging: nothing is
// judged by how long the wait took.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds every = std::chrono::milliseconds(5),
    std::chrono::seconds bound = std::chrono::seconds(60))
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace testsupport
