/*
 * Holds one back end at a time, an in-memory one from the start, and switches to a sound server
 * back end when a connector (set, or found in a loadable module) returns one. Every device read
 * and write goes to the current back end, fetched under the mutex; the in-memory-only edits reach
 * it only while m_memory is set, and an empty m_memory is the sole mark of a sound server in use.
 * Listeners live here, not in the back end: install() gives each new back end a handler that leads
 * to notify(), which posts matching listeners to the main queue behind a shared active flag. Each
 * install drops every listener.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/InMemoryAudioOutputs.h"
#include "platform/audio/SoundServerModule.h"
#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessState.h"
#include "platform/foundation/RunLoop.h"

#include <utility>

namespace platform {

AudioSystem& AudioSystem::shared()
{
    // Created once on first use and never deleted; the reset hook captures this same instance.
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
    // install() takes m_mutex itself, and std::mutex is not recursive, so m_memory is set only
    // after it returns.
    auto memory = std::make_shared<InMemoryAudioOutputs>();
    install(memory);
    std::lock_guard lock(m_mutex);
    m_memory = memory;
}

void AudioSystem::setSoundServerConnector(SoundServerConnector connector)
{
    std::lock_guard lock(m_mutex);
    m_connector = std::move(connector);
}

std::optional<std::string> AudioSystem::soundServerModuleProblem() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connector)
            return std::nullopt;
    }
    // The same lookup useSoundServer() makes, so a missing module is found without contacting any
    // server.
    auto module = LoadableModule::find(kSoundServerModuleFile, kSoundServerConnectSymbol);
    return module.address ? std::nullopt : std::optional<std::string>(module.error);
}

bool AudioSystem::useSoundServer(const std::string& server, double timeoutSeconds)
{
    SoundServerConnector connector;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the connect, which may wait up to timeoutSeconds, runs without the lock
        // held.
        connector = m_connector;
    }
    if (!connector) {
        using Entry = std::shared_ptr<AudioBackend> (*)(const std::string&, double);
        auto module = LoadableModule::find(kSoundServerModuleFile, kSoundServerConnectSymbol);
        if (!module.address) {
            // Not "no server": this program is missing a part, which the
            // lesson's join reports too.
            Log::write("audio: the sound server's module does not load, so no sound server can be used: " + module.error);
            return false;
        }
        // The found address is not kept in m_connector, so each call without a set connector looks
        // the module up again.
        connector = reinterpret_cast<Entry>(module.address);
    }
    auto pulse = connector(server, timeoutSeconds);
    if (!pulse) {
        Log::write("audio: no sound server answers, the output stays in memory");
        return false;
    }
    Log::write("audio: the output is the sound server's default sink");
    // Listeners of the in-memory devices go with this install; clearing m_memory then turns the
    // in-memory edits into no-ops and makes isUsingSoundServer() true.
    install(pulse);
    std::lock_guard lock(m_mutex);
    m_memory.reset();
    return true;
}

std::vector<SoundDevice> AudioSystem::soundDevices(SoundDeviceKind kind) const
{
    auto current = backend();
    return current ? current->soundDevices(kind) : std::vector<SoundDevice> {};
}

StreamMove AudioSystem::moveOutputStream(const std::string& tag, const std::string& device)
{
    auto current = backend();
    return current ? current->moveOutputStream(tag, device) : StreamMove::Failed;
}

bool AudioSystem::isUsingSoundServer() const
{
    std::lock_guard lock(m_mutex);
    return !m_memory;
}

void AudioSystem::install(std::shared_ptr<AudioBackend> backend)
{
    std::shared_ptr<AudioBackend> previous;
    {
        std::lock_guard lock(m_mutex);
        // Each flag is cleared before the map is emptied, so calls notify() already posted for
        // these listeners do nothing when they run.
        for (auto& [id, registration] : m_listeners)
            *registration.active = false;
        m_listeners.clear();
        previous = std::exchange(m_backend, backend);
    }
    // The old back end's handler is cleared outside the mutex, so its own lock is never taken
    // while m_mutex is held.
    if (previous)
        previous->setChangeHandler(nullptr);
    // Only compared in notify(), never called through: it tells which back end a report came from.
    const AudioBackend* identity = backend.get();
    backend->setChangeHandler(
        [this, identity](AudioDeviceID device, AudioDeviceProperty property) { notify(identity, device, property); });
}

std::shared_ptr<AudioBackend> AudioSystem::backend() const
{
    std::lock_guard lock(m_mutex);
    return m_backend;
}

std::shared_ptr<InMemoryAudioOutputs> AudioSystem::inMemory() const
{
    std::lock_guard lock(m_mutex);
    return m_memory;
}

AudioDeviceID AudioSystem::defaultOutputDevice() const { return backend()->defaultOutputDevice(); }

AudioDeviceID AudioSystem::addOutputDevice(AudioOutputDescription description, bool makeDefault)
{
    auto memory = inMemory();
    // 0, "no device", while a sound server is in use.
    return memory ? memory->addOutputDevice(std::move(description), makeDefault) : 0;
}

void AudioSystem::removeOutputDevice(AudioDeviceID device)
{
    if (auto memory = inMemory())
        memory->removeOutputDevice(device);
}

void AudioSystem::setDefaultOutputDevice(AudioDeviceID device)
{
    if (auto memory = inMemory())
        memory->setDefaultOutputDevice(device);
}

bool AudioSystem::hasProperty(AudioDeviceID device, AudioDeviceProperty property) const
{
    return backend()->hasProperty(device, property);
}

bool AudioSystem::isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const
{
    return backend()->isPropertySettable(device, property);
}

std::optional<float> AudioSystem::volume(AudioDeviceID device) const { return backend()->volume(device); }

std::optional<bool> AudioSystem::isMuted(AudioDeviceID device) const { return backend()->isMuted(device); }

bool AudioSystem::setVolume(AudioDeviceID device, float volume) { return backend()->setVolume(device, volume); }

bool AudioSystem::setMuted(AudioDeviceID device, bool muted) { return backend()->setMuted(device, muted); }

AudioSystem::ListenerID AudioSystem::addPropertyListener(AudioDeviceID device, AudioDeviceProperty property, Listener listener)
{
    // Checked before the lock is taken because backend() locks the mutex too; IDs start at 1, so 0
    // is free to mean failure.
    if (!listener || !backend()->hasDevice(device))
        return 0;
    std::lock_guard lock(m_mutex);
    ListenerID id = m_nextListener++;
    // The flag is shared with every call notify() posts for this registration.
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

// The mutex is held for the whole walk, so install() and removals wait for it; dispatchMain only
// posts.
void AudioSystem::notify(const AudioBackend* from, AudioDeviceID device, AudioDeviceProperty property)
{
    std::lock_guard lock(m_mutex);
    // A back end already replaced may still report a change it was making.
    if (m_backend.get() != from)
        return;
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
            // Called after the lock is released, so a listener may call back into AudioSystem, for
            // instance to remove itself, without deadlock.
            if (stillActive)
                listener(device, property);
        });
    }
}

} // namespace platform
