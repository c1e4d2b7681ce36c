/*
 * Keeps output device descriptions in a map keyed by increasing IDs, plus the ID of the default,
 * all under one mutex. Reads return copies of the stored values; writes change only existing,
 * settable properties and report through the change handler just when the value really changed.
 * The handler is copied under the mutex and called after it is released.
 */
#include "platform/audio/InMemoryAudioOutputs.h"

#include <algorithm>

namespace platform {

InMemoryAudioOutputs::InMemoryAudioOutputs()
{
    // No lock: the object cannot be shared before its constructor ends.
    m_devices[m_nextDevice] = AudioOutputDescription {};
    m_default = m_nextDevice++;
}

AudioDeviceID InMemoryAudioOutputs::addOutputDevice(AudioOutputDescription description, bool makeDefault)
{
    std::lock_guard lock(m_mutex);
    AudioDeviceID id = m_nextDevice++;
    m_devices[id] = std::move(description);
    // m_default is 0 only once every device was removed, so the first device added after that
    // becomes the default.
    if (makeDefault || m_default == 0)
        m_default = id;
    return id;
}

void InMemoryAudioOutputs::removeOutputDevice(AudioDeviceID device)
{
    std::lock_guard lock(m_mutex);
    m_devices.erase(device);
    // Falls back to the lowest remaining ID: with devices 1, 2 and 3 and default 2, removing 2
    // makes 1 the default; 0 when none is left.
    if (m_default == device)
        m_default = m_devices.empty() ? 0 : m_devices.begin()->first;
}

void InMemoryAudioOutputs::setDefaultOutputDevice(AudioDeviceID device)
{
    std::lock_guard lock(m_mutex);
    // An unknown ID leaves the default as it was.
    if (m_devices.count(device))
        m_default = device;
}

AudioDeviceID InMemoryAudioOutputs::defaultOutputDevice() const
{
    std::lock_guard lock(m_mutex);
    return m_default;
}

// The caller must hold m_mutex; the pointer is only valid while it does.
const AudioOutputDescription* InMemoryAudioOutputs::findLocked(AudioDeviceID device) const
{
    auto it = m_devices.find(device);
    return it == m_devices.end() ? nullptr : &it->second;
}

bool InMemoryAudioOutputs::hasDevice(AudioDeviceID device) const
{
    std::lock_guard lock(m_mutex);
    return findLocked(device) != nullptr;
}

bool InMemoryAudioOutputs::hasProperty(AudioDeviceID device, AudioDeviceProperty property) const
{
    std::lock_guard lock(m_mutex);
    auto* found = findLocked(device);
    if (!found)
        return false;
    return property == AudioDeviceProperty::Volume ? found->volume.has_value() : found->muted.has_value();
}

bool InMemoryAudioOutputs::isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const
{
    std::lock_guard lock(m_mutex);
    auto* found = findLocked(device);
    if (!found)
        return false;
    return property == AudioDeviceProperty::Volume ? found->volume && found->volumeSettable
                                                   : found->muted && found->muteSettable;
}

std::optional<float> InMemoryAudioOutputs::volume(AudioDeviceID device) const
{
    std::lock_guard lock(m_mutex);
    auto* found = findLocked(device);
    return found ? found->volume : std::nullopt;
}

std::optional<bool> InMemoryAudioOutputs::isMuted(AudioDeviceID device) const
{
    std::lock_guard lock(m_mutex);
    auto* found = findLocked(device);
    return found ? found->muted : std::nullopt;
}

bool InMemoryAudioOutputs::setVolume(AudioDeviceID device, float volume)
{
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_devices.find(device);
        if (it == m_devices.end() || !it->second.volume || !it->second.volumeSettable)
            return false;
        // For example 1.4 is stored as 1 and -0.2 as 0; setting 1.4 when 1 is stored reports
        // nothing yet still returns true.
        float clamped = std::clamp(volume, 0.0f, 1.0f);
        changed = *it->second.volume != clamped;
        it->second.volume = clamped;
    }
    // Reported outside the lock, as AudioBackend promises, so the handler may call back into this
    // object.
    if (changed)
        reportChange(device, AudioDeviceProperty::Volume);
    return true;
}

bool InMemoryAudioOutputs::setMuted(AudioDeviceID device, bool muted)
{
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_devices.find(device);
        if (it == m_devices.end() || !it->second.muted || !it->second.muteSettable)
            return false;
        changed = *it->second.muted != muted;
        it->second.muted = muted;
    }
    if (changed)
        reportChange(device, AudioDeviceProperty::Mute);
    return true;
}

void InMemoryAudioOutputs::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_changeHandler = std::move(handler);
}

void InMemoryAudioOutputs::reportChange(AudioDeviceID device, AudioDeviceProperty property)
{
    ChangeHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // The copy keeps a handler alive while it runs even if setChangeHandler() replaces it
        // meanwhile; a report copied just before a clear may still arrive, which AudioSystem's
        // notify() filters out by identity.
        handler = m_changeHandler;
    }
    if (handler)
        handler(device, property);
}

} // namespace platform
