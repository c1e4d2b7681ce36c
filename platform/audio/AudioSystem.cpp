#include "platform/audio/AudioSystem.h"

#include "platform/foundation/ProcessState.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <vector>

namespace platform {

AudioSystem& AudioSystem::shared()
{
    static AudioSystem* system = [] {
        auto* made = new AudioSystem;
        ProcessState::registerReset("AudioSystem", [made] { made->resetForTesting(); });
        return made;
    }();
    return *system;
}

AudioSystem::AudioSystem() { resetForTesting(); }

void AudioSystem::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, registration] : m_listeners)
        *registration.active = false;
    m_listeners.clear();
    m_devices.clear();
    m_nextDevice = 1;
    m_devices[m_nextDevice] = Device { AudioOutputDescription {} };
    m_default = m_nextDevice++;
}

AudioDeviceID AudioSystem::defaultOutputDevice() const
{
    std::lock_guard lock(m_mutex);
    return m_default;
}

AudioDeviceID AudioSystem::addOutputDevice(AudioOutputDescription description, bool makeDefault)
{
    std::lock_guard lock(m_mutex);
    AudioDeviceID id = m_nextDevice++;
    m_devices[id] = Device { std::move(description) };
    if (makeDefault || m_default == 0)
        m_default = id;
    return id;
}

void AudioSystem::removeOutputDevice(AudioDeviceID device)
{
    std::lock_guard lock(m_mutex);
    m_devices.erase(device);
    if (m_default == device)
        m_default = m_devices.empty() ? 0 : m_devices.begin()->first;
}

void AudioSystem::setDefaultOutputDevice(AudioDeviceID device)
{
    std::lock_guard lock(m_mutex);
    if (m_devices.count(device))
        m_default = device;
}

bool AudioSystem::hasProperty(AudioDeviceID device, AudioDeviceProperty property) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(device);
    if (it == m_devices.end())
        return false;
    const auto& description = it->second.description;
    return property == AudioDeviceProperty::Volume ? description.volume.has_value() : description.muted.has_value();
}

bool AudioSystem::isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(device);
    if (it == m_devices.end())
        return false;
    const auto& description = it->second.description;
    return property == AudioDeviceProperty::Volume ? description.volume && description.volumeSettable
                                                   : description.muted && description.muteSettable;
}

std::optional<float> AudioSystem::volume(AudioDeviceID device) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(device);
    return it == m_devices.end() ? std::nullopt : it->second.description.volume;
}

std::optional<bool> AudioSystem::isMuted(AudioDeviceID device) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(device);
    return it == m_devices.end() ? std::nullopt : it->second.description.muted;
}

bool AudioSystem::setVolume(AudioDeviceID device, float volume)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(device);
    if (it == m_devices.end() || !it->second.description.volume || !it->second.description.volumeSettable)
        return false;
    float clamped = std::clamp(volume, 0.0f, 1.0f);
    if (*it->second.description.volume != clamped) {
        it->second.description.volume = clamped;
        notifyLocked(device, AudioDeviceProperty::Volume);
    }
    return true;
}

bool AudioSystem::setMuted(AudioDeviceID device, bool muted)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(device);
    if (it == m_devices.end() || !it->second.description.muted || !it->second.description.muteSettable)
        return false;
    if (*it->second.description.muted != muted) {
        it->second.description.muted = muted;
        notifyLocked(device, AudioDeviceProperty::Mute);
    }
    return true;
}

AudioSystem::ListenerID AudioSystem::addPropertyListener(AudioDeviceID device, AudioDeviceProperty property, Listener listener)
{
    std::lock_guard lock(m_mutex);
    if (!m_devices.count(device) || !listener)
        return 0;
    ListenerID id = m_nextListener++;
    m_listeners[id] = Registration { device, property, std::move(listener), std::make_shared<bool>(true) };
    return id;
}

bool AudioSystem::removePropertyListener(ListenerID listener)
{
    std::lock_guard lock(m_mutex);
    auto it = m_listeners.find(listener);
    if (it == m_listeners.end())
        return false;
    *it->second.active = false;
    m_listeners.erase(it);
    return true;
}

void AudioSystem::notifyLocked(AudioDeviceID device, AudioDeviceProperty property)
{
    for (const auto& [id, registration] : m_listeners) {
        if (registration.device != device || registration.property != property)
            continue;
        // The flag is read on the main thread only after the lock is taken,
        // so a removal on the main thread is seen by every waiting call.
        dispatchMain([this, active = registration.active, listener = registration.listener, device, property] {
            bool stillActive = false;
            {
                std::lock_guard lock(m_mutex);
                stillActive = *active;
            }
            if (stillActive)
                listener(device, property);
        });
    }
}

} // namespace platform
