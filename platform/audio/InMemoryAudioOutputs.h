#pragma once

#include "platform/audio/AudioBackend.h"

#include <map>
#include <mutex>

namespace platform {

// Output devices kept in memory: the program's devices when no sound server
// answers, and the devices tests script, changing them as another program
// would change the system's output.
class InMemoryAudioOutputs final : public AudioBackend {
public:
    // One default device with the default description.
    InMemoryAudioOutputs();

    // Adds a device; the first device added (or one added as default)
    // becomes the default output.
    AudioDeviceID addOutputDevice(AudioOutputDescription description, bool makeDefault = false);
    void removeOutputDevice(AudioDeviceID device);
    void setDefaultOutputDevice(AudioDeviceID device);

    AudioDeviceID defaultOutputDevice() const override;
    bool hasDevice(AudioDeviceID device) const override;
    bool hasProperty(AudioDeviceID device, AudioDeviceProperty property) const override;
    bool isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const override;
    std::optional<float> volume(AudioDeviceID device) const override;
    std::optional<bool> isMuted(AudioDeviceID device) const override;
    bool setVolume(AudioDeviceID device, float volume) override;
    bool setMuted(AudioDeviceID device, bool muted) override;
    void setChangeHandler(ChangeHandler handler) override;

private:
    const AudioOutputDescription* findLocked(AudioDeviceID device) const;
    void reportChange(AudioDeviceID device, AudioDeviceProperty property);

    mutable std::mutex m_mutex;
    std::map<AudioDeviceID, AudioOutputDescription> m_devices;
    AudioDeviceID m_default { 0 };
    AudioDeviceID m_nextDevice { 1 };
    ChangeHandler m_changeHandler;
};

} // namespace platform
