#pragma once

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <memory>
#include <vector>

namespace platform::x11 {

class X11WindowSystem;

// What the main run loop waits on when the program runs on a display: the X
// connection's socket, a pipe that wakeUp() writes to from any thread, and
// the descriptors the loop watches. Pending X events are handed to the
// window system at the start of each turn.
class X11EventSource final : public RunLoopEventSource {
public:
    explicit X11EventSource(std::weak_ptr<X11WindowSystem> system);
    ~X11EventSource() override;
    X11EventSource(const X11EventSource&) = delete;
    X11EventSource& operator=(const X11EventSource&) = delete;

    void waitForEvents(std::int64_t timeoutNanos) override;
    void wakeUp() override;
    void dispatchPendingEvents() override;
    void setWatchedDescriptors(std::vector<int> descriptors) override { m_watched = std::move(descriptors); }

private:
    void drainWakePipe();

    std::weak_ptr<X11WindowSystem> m_system;
    int m_wakeRead { -1 };
    int m_wakeWrite { -1 };
    std::atomic<bool> m_woken { false };
    // Main thread only.
    std::vector<int> m_watched;
};

} // namespace platform::x11
