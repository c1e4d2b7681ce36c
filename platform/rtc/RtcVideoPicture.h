#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/rtc/RtcTypes.h"

#include <cstdint>

namespace platform {

// What a render view shows at this moment: one user's video, in the view's
// render mode. The simulated service has no real camera, so the video is a
// test pattern made from the user id (CameraTestPattern).
// What a video stream carries: the sender's camera, or its shared screen
// (which replaces the camera on the same stream while the share lasts).
enum class RtcVideoSource { Camera, Screen };

struct RtcVideoPicture {
    std::uint64_t uid { 0 };
    bool isLocal { false };
    bool mirrored { false };
    RtcRenderMode renderMode { RtcRenderMode::Hidden };
    // The size of the video frames, which decides the cropping or the bars.
    Size frameSize;
    RtcVideoSource source { RtcVideoSource::Camera };

    bool operator==(const RtcVideoPicture&) const = default;
};

} // namespace platform
