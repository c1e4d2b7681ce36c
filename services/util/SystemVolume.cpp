/*
 * Reads, sets and watches the volume of the current default output device through the shared audio
 * system. Each call looks up the default device afresh, and a device id of 0 means there is none.
 */
#include "services/util/SystemVolume.h"

#include "platform/audio/AudioSystem.h"

#include <algorithm>

using platform::AudioDeviceProperty;
using platform::AudioSystem;

std::uint32_t SystemVolume::getDefaultOutputDeviceID() { return AudioSystem::shared().defaultOutputDevice(); }

float SystemVolume::getSystemVolume()
{
    auto device = getDefaultOutputDeviceID();
    if (device == 0)
        return 0;
    auto volume = AudioSystem::shared().volume(device);
    // A missing reading or one outside 0 to 1 is reported as 0, not passed on.
    if (!volume || *volume < 0 || *volume > 1)
        return 0;
    return *volume;
}

std::uint64_t SystemVolume::addVolumeListener(std::function<void()> listener)
{
    if (!listener)
        return 0;
    // The listener is bound to whichever device is the default at this moment. The device and
    // property arguments are ignored, and an empty function registers nothing and gives 0.
    return AudioSystem::shared().addPropertyListener(getDefaultOutputDeviceID(), AudioDeviceProperty::Volume,
        [listener = std::move(listener)](platform::AudioDeviceID, AudioDeviceProperty) { listener(); });
}

bool SystemVolume::removeVolumeListener(std::uint64_t listener)
{
    return AudioSystem::shared().removePropertyListener(listener);
}

bool SystemVolume::setSystemVolume(float volume)
{
    volume = std::clamp(volume, 0.0f, 1.0f);
    auto& audio = AudioSystem::shared();
    auto device = getDefaultOutputDeviceID();
    if (device == 0)
        return false;
    // The mute is set first (on for 0, off otherwise), and a failure here leaves the volume
    // untouched. For example, 1.5 clamps to 1, unmutes, then sets 1.0.
    if (!audio.isPropertySettable(device, AudioDeviceProperty::Mute) || !audio.setMuted(device, volume == 0))
        return false;
    // Muting alone counts as success; the stored volume level is kept.
    if (volume == 0)
        return true;
    if (!audio.isPropertySettable(device, AudioDeviceProperty::Volume))
        return false;
    return audio.setVolume(device, volume);
}
