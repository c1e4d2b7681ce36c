#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// A grab for WebRtcPublisher::setScreenSource: each call reads `region` of
// the display `displayId` through Application::captureScreenRegion (the
// region measured from the display's bottom-left corner, in points).
// Main thread, as the publisher calls it.
std::function<std::optional<VideoFrame>()> screenRegionGrab(std::uint32_t displayId, Rect region);

} // namespace platform
