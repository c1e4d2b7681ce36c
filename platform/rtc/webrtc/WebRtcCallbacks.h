#pragma once

#include "platform/rtc/webrtc/VideoFrame.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The end of an offer or answer: the complete SDP (every ICE candidate
// gathered, nothing trickles later), or nothing and a sentence saying why.
using SdpDone = std::function<void(std::optional<std::string> sdp, std::string error)>;
// One video frame, shared read-only because one decode may go to several places.
using FrameHandler = std::function<void(std::shared_ptr<const VideoFrame>)>;

} // namespace platform
