#pragma once

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class InMemoryAudioOutputs;

// The output devices and which one is the default. They live on the sound
// server once useSoundServer() found one; otherwise in memory, where the
// program and tests change them as another program would change the
// system's output. Listeners are called on the main queue, never on the
// thread that made the change. Usable from any thread.
class AudioSystem {
public:
    using ListenerID = std::uint64_t;
    using Listener = std::function<void(AudioDeviceID, AudioDeviceProperty)>;

    static AudioSystem& shared();

    // Switches to the sound server at `server` (an address as the sound
    // server's clients write it, "unix:/run/…/native"; empty for the user's
    // own server) when it answers within `timeoutSeconds`. False keeps the
    // devices in use. Listeners of the devices left behind are removed.
    bool useSoundServer(const std::string& server = {}, double timeoutSeconds = 2);
    // How useSoundServer() reaches a server: by default through the sound
    // server's module, loaded at the first call so that its libraries cost
    // nothing before; programs linked with the back end itself (the tests)
    // set PulseAudioOutputs::connect. Kept across resetForTesting().
    using SoundServerConnector = std::function<std::shared_ptr<AudioBackend>(const std::string& server, double timeoutSeconds)>;
    void setSoundServerConnector(SoundServerConnector connector);
    // Why useSoundServer() could reach no server whatever runs: the sound
    // server's module does not load. Nothing when it loads or a connector
    // is set. Loads the module.
    std::optional<std::string> soundServerModuleProblem() const;
    bool isUsingSoundServer() const;

    // 0 when there is no output device.
    AudioDeviceID defaultOutputDevice() const;

    // The sound server's inputs or outputs, the default first; nothing
    // without a sound server. Asks the server: not for the main thread.
    std::vector<SoundDevice> soundDevices(SoundDeviceKind kind) const;
    // Moves the playing stream tagged `tag` (kSoundStreamTagProperty) to
    // the output `device`; Failed without a sound server. Asks the server:
    // not for the main thread.
    StreamMove moveOutputStream(const std::string& tag, const std::string& device);

    // --- in-memory devices only (nothing while a sound server is in use)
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

    // Calls `listener` on the main queue after each change of the property
    // of that device, whichever device is the default later; 0 when the
    // device does not exist.
    ListenerID addPropertyListener(AudioDeviceID device, AudioDeviceProperty property, Listener listener);
    // Removes the listener from the device it was added to. A removed
    // listener is not called again, even for a change made before its
    // removal whose call is still waiting on the main queue.
    bool removePropertyListener(ListenerID listener);

    // Back to one in-memory default device with the default description.
    void resetForTesting();

private:
    struct Registration {
        AudioDeviceID device { 0 };
        AudioDeviceProperty property { AudioDeviceProperty::Volume };
        Listener listener;
        std::shared_ptr<bool> active;
    };

    AudioSystem();
    std::shared_ptr<AudioBackend> backend() const;
    std::shared_ptr<InMemoryAudioOutputs> inMemory() const;
    // Makes `backend` the one in use and drops every listener.
    void install(std::shared_ptr<AudioBackend> backend);
    // Hands the listeners of a change to the main queue.
    void notify(const AudioBackend* from, AudioDeviceID device, AudioDeviceProperty property);

    mutable std::mutex m_mutex;
    std::shared_ptr<AudioBackend> m_backend;
    std::shared_ptr<InMemoryAudioOutputs> m_memory;
    std::map<ListenerID, Registration> m_listeners;
    ListenerID m_nextListener { 1 };
    SoundServerConnector m_connector;
};

} // namespace platform
