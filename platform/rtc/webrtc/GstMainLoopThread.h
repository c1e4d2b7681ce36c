#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

// The one thread that runs a GLib main loop for every media peer: webrtcbin's
// promises and notifications, pipeline bus messages and the peers' frame
// timers are handled there, one at a time, so a peer's negotiation state
// needs no lock. Started (with the media framework's initialisation) on
// first use and kept until the process exits. Work done here touches only
// the peers' own media state; results go to the main thread with
// dispatchMain.
//
// The process's exit (ExitWaits) stops it: the media framework's own
// threads (webrtcbin's, making a DTLS certificate or shaking hands) work
// for a pipeline until it reaches NULL, and would otherwise still use the
// TLS library while its exit handler frees it.
class GstMainLoopThread {
public:
    static GstMainLoopThread& shared();

    // What the exit waits at most for the media to stop: setting a pipeline
    // to NULL waits for its threads, which end within their current step (a
    // certificate, a packet), well within this on any machine that runs.
    static constexpr std::chrono::milliseconds kExitBound { 5000 };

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

    // --- the pipelines of the process, until each is in the NULL state
    // Notes a pipeline made; `stop` sets it to NULL if it still runs at
    // exit (on the loop thread, after the closes asked for before). Answers
    // the id for pipelineStopped.
    std::uint64_t addPipeline(std::function<void()> stop);
    // The pipeline is in NULL now; any thread. Zero is no pipeline.
    void pipelineStopped(std::uint64_t id);
    std::size_t pipelinesRunning() const;

    // The exit: runs the closes queued so far, sets every pipeline still
    // running to NULL, ends the loop (its thread then runs nothing more
    // until the process ends), then waits for the pipelines' last releases
    // on the clock thread; at most `bound` in all. Answers whether all that
    // ended in time, and logs what did not. Later work handed to the loop is
    // not run. Not on the loop thread.
    bool stopForExit(std::chrono::milliseconds bound = kExitBound);
    // The bound the process's exit gives stopForExit (kExitBound unless set):
    // a test that checks what the exit waits for, not how long, sets one no
    // loaded machine reaches.
    void setExitBound(std::chrono::milliseconds bound) { m_exitBound = bound; }
    // Whether the loop has ended and its thread runs nothing more.
    bool hasStopped() const;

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

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, std::function<void()>> m_pipelines;
    std::uint64_t m_lastPipelineId { 0 };
    bool m_exiting { false };
    bool m_loopEnded { false };
    std::atomic<std::chrono::milliseconds> m_exitBound { kExitBound };
};

} // namespace platform
