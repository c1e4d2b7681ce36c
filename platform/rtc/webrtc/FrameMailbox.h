#pragma once

#include "platform/rtc/webrtc/WebRtcCallbacks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

// Carries pictures from a media thread to a handler on the main thread.
// Only the newest picture waits: one that arrives before the main thread
// took the previous one replaces it, so a busy main thread sees fewer
// frames instead of a growing queue. After close() the handler is never
// called again.
class FrameMailbox : public std::enable_shared_from_this<FrameMailbox> {
public:
    // Any thread.
    void post(std::shared_ptr<const VideoFrame> frame);
    // Whether a handler is set, so a sender can skip making pictures no one takes.
    bool isWanted() const { return m_wanted.load(); }
    // Pictures posted so far, and those handed to the handler.
    std::int64_t posted() const { return m_posted.load(); }
    std::int64_t delivered() const { return m_delivered.load(); }

    // Main thread.
    void setHandler(FrameHandler handler);
    void close();

private:
    void deliver();

    std::mutex m_mutex;
    std::shared_ptr<const VideoFrame> m_pending;
    bool m_deliveryPosted { false };
    std::atomic<bool> m_wanted { false };
    std::atomic<std::int64_t> m_posted { 0 };
    std::atomic<std::int64_t> m_delivered { 0 };
    // Main thread only.
    FrameHandler m_handler;
    bool m_closed { false };
};

} // namespace platform
