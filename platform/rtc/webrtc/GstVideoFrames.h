#pragma once

#include "platform/rtc/webrtc/VideoFrame.h"

#include <functional>
#include <memory>

namespace platform {

// Pictures out of GStreamer appsinks, for the peers and the camera of this
// folder. GStreamer objects pass as void* so that no GStreamer header shows.
using GstFrameSink = std::function<void(std::shared_ptr<const VideoFrame>)>;

// A BGRx or BGRA sample as a frame of 0xAARRGGBB pixels (BGRx made opaque,
// BGRA taken as it is), an I420 one as its planes where they lie (the
// buffer held mapped by the frame); null for any other format.
std::shared_ptr<const VideoFrame> videoFrameFromSample(void* gstSample);
// Hands every picture the appsink takes to `sink`, on its streaming thread.
// Does nothing when `element` is not an appsink.
void attachFrameSink(void* gstElement, GstFrameSink sink);

} // namespace platform
