#pragma once

#include "platform/rtc/RtcTypes.h"

#include <vector>

namespace platform {

// The machine's media devices as the engine lists them: the V4L2 capture
// devices (/dev/video*) by their driver's card name, or one default camera
// when there is none (the media peers then send a test pattern); one
// default microphone, speaker and video renderer, which the sound server and
// the window system stand for. Safe from any thread.
class MediaDeviceList {
public:
    static constexpr const char* kDefaultId = "default";
    static std::vector<RtcDeviceInfo> devices(RtcDeviceType type);
};

} // namespace platform
