#pragma once

#include "platform/audio/AudioBackend.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The output devices of a sound server that speaks the PulseAudio protocol
// (PulseAudio itself, or PipeWire's Pulse server): each sink is a device,
// the server's default sink is the default output, and the sink's volume
// and mute switch are the two properties. A connection of its own runs on
// a thread of libpulse; the sinks are mirrored from the server's change
// events, so reads never wait for the server and changes made by other
// programs (the desktop's volume keys) reach the listeners.
class PulseAudioOutputs final : public AudioBackend {
public:
    // Null when no server answers at `server` (empty: the user's own
    // server) within `timeoutSeconds`. Never starts a server.
    static std::shared_ptr<PulseAudioOutputs> connect(const std::string& server, double timeoutSeconds);
    ~PulseAudioOutputs() override;

    AudioDeviceID defaultOutputDevice() const override;
    bool hasDevice(AudioDeviceID device) const override;
    bool hasProperty(AudioDeviceID device, AudioDeviceProperty property) const override;
    bool isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const override;
    std::optional<float> volume(AudioDeviceID device) const override;
    std::optional<bool> isMuted(AudioDeviceID device) const override;
    bool setVolume(AudioDeviceID device, float volume) override;
    bool setMuted(AudioDeviceID device, bool muted) override;
    void setChangeHandler(ChangeHandler handler) override;
    std::vector<SoundDevice> soundDevices(SoundDeviceKind kind) const override;
    StreamMove moveOutputStream(const std::string& tag, const std::string& device) override;

    struct Connection;

private:
    explicit PulseAudioOutputs(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace platform
