#pragma once

#include "platform/audio/AudioTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where the output devices really live: in memory, or a sound server. The
// AudioSystem front end keeps the listeners; a back end only reads, writes
// and reports each change it sees, whoever made it. Usable from any thread.
class AudioBackend {
public:
    using ChangeHandler = std::function<void(AudioDeviceID, AudioDeviceProperty)>;

    virtual ~AudioBackend() = default;

    // 0 when there is no output device.
    virtual AudioDeviceID defaultOutputDevice() const = 0;
    virtual bool hasDevice(AudioDeviceID device) const = 0;
    virtual bool hasProperty(AudioDeviceID device, AudioDeviceProperty property) const = 0;
    virtual bool isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const = 0;
    virtual std::optional<float> volume(AudioDeviceID device) const = 0;
    virtual std::optional<bool> isMuted(AudioDeviceID device) const = 0;
    // The volume is kept within 0 to 1. False when the device or the
    // property is missing or not settable, or the write failed.
    virtual bool setVolume(AudioDeviceID device, float volume) = 0;
    virtual bool setMuted(AudioDeviceID device, bool muted) = 0;

    // The inputs or outputs a stream can be opened on, the default first;
    // nothing where the back end has no such devices. May wait for the
    // server (bounded): not for the main thread.
    virtual std::vector<SoundDevice> soundDevices(SoundDeviceKind) const { return {}; }

    // Moves the playing stream whose "lesson.stream" property is `tag` to
    // the output `device` (a name soundDevices lists). May wait for the
    // server (bounded): not for the main thread.
    virtual StreamMove moveOutputStream(const std::string&, const std::string&) { return StreamMove::Failed; }

    // Called on any thread, with no lock of the back end held, after each
    // change of a property's value.
    virtual void setChangeHandler(ChangeHandler handler) = 0;
};

} // namespace platform
