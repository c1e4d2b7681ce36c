#pragma once

#include "platform/rtc/webrtc/LocalDevice.h"

#include <string>
#include <vector>

namespace platform {

// The microphones and speakers the media peers can open: the sound server's
// sources and sinks, its default first; nothing without a sound server (the
// peers then record silence and play nowhere). Asks the server: not for the
// main thread.
class SoundDeviceList {
public:
    // The id of the one device listed without a sound server.
    static constexpr const char* kDefaultId = "default";
    // The name a stream opens `id` by: empty (the server's default) for no
    // choice or the default item.
    static std::string openName(const std::string& id) { return id == kDefaultId ? std::string() : id; }

    static std::vector<LocalDevice> microphones();
    static std::vector<LocalDevice> speakers();
};

} // namespace platform
