/*
 * A single slot under the mutex holds the newest frame. post fills it and queues a main-thread
 * delivery only when none is already queued; deliver empties the slot and clears that flag.
 * m_wanted mirrors whether a handler is set, so media threads can skip work.
 */
#include "platform/rtc/webrtc/FrameMailbox.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

void FrameMailbox::post(std::shared_ptr<const VideoFrame> frame)
{
    if (!m_wanted.load())
        return;
    ++m_posted;
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(frame);
        // A delivery is already queued and will take this newer frame.
        if (m_deliveryPosted)
            return;
        m_deliveryPosted = true;
    }
    dispatchMain([weak = weak_from_this()] {
        if (auto mailbox = weak.lock())
            mailbox->deliver();
    });
}

void FrameMailbox::deliver()
{
    std::shared_ptr<const VideoFrame> frame;
    {
        std::lock_guard lock(m_mutex);
        frame = std::move(m_pending);
        m_pending = nullptr;
        m_deliveryPosted = false;
    }
    if (m_closed || !frame || !m_handler)
        return;
    // A copy, so a handler that replaces itself finishes this call.
    auto handler = m_handler;
    ++m_delivered;
    handler(std::move(frame));
}

void FrameMailbox::setHandler(FrameHandler handler)
{
    if (m_closed)
        return;
    m_handler = std::move(handler);
    m_wanted = static_cast<bool>(m_handler);
}

void FrameMailbox::close()
{
    // Without a handler, later posts return before touching the slot.
    m_closed = true;
    m_wanted = false;
    m_handler = nullptr;
    std::lock_guard lock(m_mutex);
    m_pending = nullptr;
}

} // namespace platform
