#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

// What has passed each step of an incoming video stream so far: RTP
// packets from the connection's jitter buffer, whole frames into the
// decoder (key frames among them), pictures out of it and their size,
// pictures reaching the branch's sink, handed over to the main thread and
// taken there, and the key frames the branch asked the sender for. Counted
// on the streaming threads, read from any thread; a stream that stops
// shows at which step it stopped.
struct IncomingVideoSteps {
    std::int64_t packets { 0 };
    std::int64_t frames { 0 };
    std::int64_t keyFrames { 0 };
    std::int64_t pictures { 0 };
    std::int64_t atSink { 0 };
    std::int64_t handedOver { 0 };
    std::int64_t taken { 0 };
    std::int64_t keyFrameRequests { 0 };
    int width { 0 };
    int height { 0 };

    // "1200 packets, 90 frames (3 key), 88 pictures 640x360 (88 at the sink,
    // 88 handed over, 87 taken), 2 key frames asked"
    std::string describe() const;
};

// The counters behind IncomingVideoSteps, attached to one branch's pads.
class IncomingVideoCounters {
public:
    // Counts on `rtpPad` (the connection's pad that feeds the branch), on
    // the first video decoder inside `branch` and on its sink (GStreamer
    // objects). The counters must outlive the pipeline.
    void attach(void* rtpPad, void* branch);
    IncomingVideoSteps snapshot() const;

private:
    std::atomic<std::int64_t> m_packets { 0 };
    std::atomic<std::int64_t> m_frames { 0 };
    std::atomic<std::int64_t> m_keyFrames { 0 };
    std::atomic<std::int64_t> m_pictures { 0 };
    std::atomic<std::int64_t> m_atSink { 0 };
    std::atomic<std::int64_t> m_keyFrameRequests { 0 };
    std::atomic<int> m_width { 0 };
    std::atomic<int> m_height { 0 };
};

} // namespace platform
