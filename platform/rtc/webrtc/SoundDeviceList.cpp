/*
 * Lists the audio system's input or output devices as LocalDevice entries, in the order the system
 * gives them. The device's name becomes the id a stream opens, and its description the name the
 * user reads.
 */
#include "platform/rtc/webrtc/SoundDeviceList.h"

#include "platform/audio/AudioSystem.h"

namespace platform {

namespace {

std::vector<LocalDevice> listed(SoundDeviceKind kind)
{
    std::vector<LocalDevice> devices;
    for (auto& device : AudioSystem::shared().soundDevices(kind))
        devices.push_back({ std::move(device.name), std::move(device.description) });
    return devices;
}

} // namespace

std::vector<LocalDevice> SoundDeviceList::microphones() { return listed(SoundDeviceKind::Input); }

std::vector<LocalDevice> SoundDeviceList::speakers() { return listed(SoundDeviceKind::Output); }

} // namespace platform
