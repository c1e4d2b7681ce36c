#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// An output device's number; 0 means "no device".
using AudioDeviceID = std::uint32_t;

// The device properties the program reads, sets and listens to.
enum class AudioDeviceProperty {
    Volume, // the main volume, 0 to 1
    Mute,
};

// What an output device offers. A property that is nothing is missing on
// the device (some outputs have no volume control of their own).
struct AudioOutputDescription {
    std::string name { "Built-in Output" };
    std::optional<float> volume { 0.5f };
    bool volumeSettable { true };
    std::optional<bool> muted { false };
    bool muteSettable { true };
};

// The output devices and which one is the default. The devices live in
// memory: the program and tests change them through this object, as another
// program would change the system's output. Listeners are called on the main
// queue, never on the thread that made the change. Usable from any thread.
class AudioSystem {
public:
    using ListenerID = std::uint64_t;
    using Listener = std::function<void(AudioDeviceID, AudioDeviceProperty)>;

    static AudioSystem& shared();

    // 0 when there is no output device.
    AudioDeviceID defaultOutputDevice() const;
    // Adds a device; the first device added (or one added as default)
    // becomes the default output.
    AudioDeviceID addOutputDevice(AudioOutputDescription description, bool makeDefault = false);
    void removeOutputDevice(AudioDeviceID device);
    void setDefaultOutputDevice(AudioDeviceID device);

    bool hasProperty(AudioDeviceID device, AudioDeviceProperty property) const;
    bool isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const;
    // Nothing when the device or the property is missing.
    std::optional<float> volume(AudioDeviceID device) const;
    std::optional<bool> isMuted(AudioDeviceID device) const;
    // False when the device or the property is missing or not settable. The
    // volume is kept within 0 to 1.
    bool setVolume(AudioDeviceID device, float volume);
    bool setMuted(AudioDeviceID device, bool muted);

    // Calls `listener` on the main queue after each change of the property;
    // 0 when the device does not exist.
    ListenerID addPropertyListener(AudioDeviceID device, AudioDeviceProperty property, Listener listener);
    // A removed listener is not called again, even for a change made before
    // its removal whose call is still waiting on the main queue.
    bool removePropertyListener(ListenerID listener);

    // Back to one default device with the default description.
    void resetForTesting();

private:
    struct Device {
        AudioOutputDescription description;
    };
    struct Registration {
        AudioDeviceID device { 0 };
        AudioDeviceProperty property { AudioDeviceProperty::Volume };
        Listener listener;
        std::shared_ptr<bool> active;
    };

    AudioSystem();
    // Hands the listeners of a change to the main queue; called with the lock held.
    void notifyLocked(AudioDeviceID device, AudioDeviceProperty property);

    mutable std::mutex m_mutex;
    std::map<AudioDeviceID, Device> m_devices;
    AudioDeviceID m_default { 0 };
    AudioDeviceID m_nextDevice { 1 };
    std::map<ListenerID, Registration> m_listeners;
    ListenerID m_nextListener { 1 };
};

} // namespace platform
