#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The one thread that runs a GLib main loop for every media peer: webrtcbin's
// promises and notifications, pipeline bus messages and the peers' frame
// timers are handled there, one at a time, so a peer's negotiation state
// needs no lock. Started (with the media framework's initialisation) on
// first use and kept for the life of the process. Work done here touches
// only the peers' own media state; results go to the main thread with
// dispatchMain.
class GstMainLoopThread {
public:
    static GstMainLoopThread& shared();

    // Whether the media framework initialised; false, with the reason, when
    // it did not, and every peer then reports that reason.
    bool isAvailable() const { return m_available; }
    const char* unavailableReason() const { return m_reason; }

    // Runs `task` on the loop thread soon (at once when called there).
    void invoke(std::function<void()> task);
    // Runs `tick` every `intervalMillis` on the loop thread until it answers
    // false or the source is removed. Answers the source's id.
    std::uint32_t addRepeating(std::uint32_t intervalMillis, std::function<bool()> tick);
    // Runs `task` once after `delayMillis`. Answers the source's id.
    std::uint32_t addDelayed(std::uint32_t delayMillis, std::function<void()> task);
    // Stops a source made by addRepeating or addDelayed; its function is
    // released on the loop thread. Safe from any thread, and for a source
    // that already ended.
    void removeSource(std::uint32_t id);

    bool isLoopThread() const;
    // The loop's GMainContext, for attaching bus watches (as void* so this
    // header needs no GLib header).
    void* context() const { return m_context; }

private:
    GstMainLoopThread();
    void run();

    bool m_available { false };
    const char* m_reason { "" };
    void* m_context { nullptr };
    void* m_loop { nullptr };
};

} // namespace platform
