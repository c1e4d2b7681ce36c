#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// A grab for WebRtcPublisher::setScreenSource: each call reads `region` of
// the display `displayId` through Application::captureScreenRegion (the
// region measured from the display's top-left corner with y down, in
// points, as the display's pixels are counted), and
// answers it at its own size, or shrunk to fit `largest` (its proportions
// kept) when it is bigger; never enlarged. Main thread, as the publisher
// calls it.
std::function<std::optional<VideoFrame>()> screenRegionGrab(std::uint32_t displayId, Rect region, Size largest);

// `frame` shrunk to fit `largest` with its proportions kept, sides even;
// the same picture when it fits already.
VideoFrame fittedInto(VideoFrame frame, Size largest);

} // namespace platform
