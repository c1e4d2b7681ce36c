#pragma once

#include "platform/rtc/RtcTypes.h"
#include "platform/rtc/webrtc/SoundDeviceList.h"

#include <vector>

namespace platform {

// The machine's media devices as the engine lists them: the cameras the
// publisher can open (VideoCaptureDevices: the V4L2 capture devices, or two
// test sources when there is none); the sound server's microphones and
// speakers (SoundDeviceList), or one default of each without a sound
// server; one video renderer, the window system. Safe from any thread; the
// sound lists ask the server, so not for the main thread.
class MediaDeviceList {
public:
    static constexpr const char* kDefaultId = SoundDeviceList::kDefaultId;
    static std::vector<RtcDeviceInfo> devices(RtcDeviceType type);
};

} // namespace platform
