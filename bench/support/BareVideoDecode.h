#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bench {

// What a camera stream of a lesson is made of: the test pattern of user
// `uid` stamped with a changing capture time, at this size, frame rate and
// bitrate, encoded as the publisher encodes it.
struct CameraStream {
    std::uint64_t uid { 2001 };
    int width { 640 };
    int height { 360 };
    int frameRate { 15 };
    int bitrateKbps { 400 };
};

// The reference a received stream is held against: GStreamer alone, in
// this process, decoding the stream's VP8 frames and converting them to
// BGRx (appsrc ! vp8dec ! videoconvert ! appsink), nothing else; no
// network, no jitter buffer, no view. The frames are encoded beforehand,
// outside the timing.
struct BareDecodeCost {
    int frames { 0 };
    // Processor time (every thread of this process) per decoded frame, ms.
    double millisPerFrame { 0 };
    // The same as a share of one core at the stream's frame rate, %.
    double percentOfCore { 0 };
};

// Null with `error` set when GStreamer lacks an element or the pipeline fails.
std::optional<BareDecodeCost> measureBareDecode(const CameraStream& stream, int frames, std::string& error);

} // namespace bench
