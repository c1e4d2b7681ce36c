#pragma once

#include <cstdint>
#include <functional>

// The system's output volume, on the default output device. Keeps no state;
// callable from any thread.
class SystemVolume {
public:
    // 0 when there is no output device.
    static std::uint32_t getDefaultOutputDeviceID();
    // 0 to 1; 0 when there is no device, no readable volume, or a value
    // outside 0 to 1.
    static float getSystemVolume();
    // Clamps to 0 to 1. 0 mutes the device and leaves its volume as it was;
    // any other value unmutes it and sets the volume. False when the device,
    // its mute or its volume cannot be set.
    static bool setSystemVolume(float volume);

    // Calls `listener` on the main queue after each change of the volume of
    // the device that is the default output now. The listener stays with
    // that device if the default changes later. 0 when there is no output.
    static std::uint64_t addVolumeListener(std::function<void()> listener);
    // Removes the listener from the device it was added to, whichever
    // device is the default now. False for an unknown or removed id.
    static bool removeVolumeListener(std::uint64_t listener);
};
