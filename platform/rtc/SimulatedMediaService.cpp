/*
 * Holds the process-wide simulated media backend: one lazily made service with its single engine,
 * scripted remote users, per-operation failure codes, network qualities and device lists.
 * Participants call remoteJoin, remoteLeave and remoteUpdate. These change the user list, then
 * hand the engine channel events to deliver later and ask it to redraw its surfaces. The engine
 * reads failures, qualities, devices and users back from here. A process reset shuts the engine
 * down and drops the shared service, so the next shared() call makes a fresh one. Only the device
 * lists have their own mutex.
 */
#include "platform/rtc/SimulatedMediaService.h"

#include "platform/foundation/ProcessState.h"
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/rtc/SimulatedRtcEngine.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// Made by whichever thread asks first; the check and the making happen under the lock.
struct SharedService {
    // Guards `service`, both for shared() and for the reset hook.
    std::mutex mutex;
    // Empty before the first shared() call and again after each reset.
    std::shared_ptr<SimulatedMediaService> service;
};

SharedService& sharedService()
{
    // The function-local static runs this lambda once, so the reset hook is registered exactly
    // once. The holder is never deleted by this code.
    static auto* made = [] {
        // The hook runs later, at a reset, and only then calls sharedService(), when the static is
        // already made.
        ProcessState::registerReset("platform.rtc.simulated", [] {
            auto& shared = sharedService();
            std::shared_ptr<SimulatedMediaService> current;
            {
                std::lock_guard lock(shared.mutex);
                // The pointer is copied under the lock, so the service stays alive while its
                // engine is destroyed.
                current = shared.service;
            }
            // Outside the lock: the engine's end may ask for the service again.
            if (current)
                current->destroySharedEngine();
            // The lock is taken again only to clear the slot. The last reference goes when
            // `current` leaves scope, after the lock is released.
            std::lock_guard lock(shared.mutex);
            // `current` still holds it: it ends outside the lock.
            shared.service.reset();
        });
        return new SharedService;
    }();
    return *made;
}

} // namespace

std::shared_ptr<SimulatedMediaService> SimulatedMediaService::shared()
{
    auto& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    // A service is made on the first call, and on the first call after a reset.
    if (!shared.service)
        shared.service = std::make_shared<SimulatedMediaService>();
    return shared.service;
}

// Each device type starts with one device, which is also the current one.
SimulatedMediaService::SimulatedMediaService()
{
    // One of each, so that a lesson has a camera and sound out of the box.
    m_devices[RtcDeviceType::VideoCapture] = { { { RtcDeviceType::VideoCapture, "camera-0", "Simulated Camera" } }, "camera-0" };
    m_devices[RtcDeviceType::AudioRecording]
        = { { { RtcDeviceType::AudioRecording, "microphone-0", "Simulated Microphone" } }, "microphone-0" };
    m_devices[RtcDeviceType::AudioPlayout] = { { { RtcDeviceType::AudioPlayout, "speaker-0", "Simulated Speaker" } }, "speaker-0" };
}

// --- backend

std::shared_ptr<RtcEngine> SimulatedMediaService::sharedEngine(
    const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate)
{
    // A later request reuses the engine and only swaps in the new delegate. The later appId is
    // ignored.
    if (m_engine) {
        m_engine->setDelegate(std::move(delegate));
        return m_engine;
    }
    // The engine gets a weak back-reference, so it never keeps the service alive.
    m_engine = std::make_shared<SimulatedRtcEngine>(weak_from_this(), appId, std::move(delegate));
    return m_engine;
}

void SimulatedMediaService::destroySharedEngine()
{
    if (!m_engine)
        return;
    // shutDown marks the engine destroyed before this reference goes. Anyone still holding it then
    // gets NotInitialized from its calls, and its scheduled tasks do nothing.
    m_engine->shutDown();
    m_engine.reset();
}

// --- test controls

void SimulatedMediaService::setResultCode(Operation operation, int code)
{
    // Setting Ok erases the entry, so failureFor returns nullopt again.
    if (code == RtcError::Ok)
        m_failures.erase(operation);
    else
        m_failures[operation] = code;
}

std::optional<int> SimulatedMediaService::failureFor(Operation operation) const
{
    if (auto found = m_failures.find(operation); found != m_failures.end())
        return found->second;
    return std::nullopt;
}

void SimulatedMediaService::setNetworkQuality(std::uint64_t uid, int txQuality, int rxQuality)
{
    m_networkQuality[uid] = { txQuality, rxQuality };
}

std::pair<int, int> SimulatedMediaService::networkQuality(std::uint64_t uid) const
{
    if (auto found = m_networkQuality.find(uid); found != m_networkQuality.end())
        return found->second;
    // Users with no quality set report 1 up and 1 down.
    return { 1, 1 };
}

// --- devices

void SimulatedMediaService::setDevices(RtcDeviceType type, std::vector<RtcDeviceInfo> devices)
{
    std::lock_guard lock(m_deviceMutex);
    // Every entry is forced to the list's type, whatever type it was given with.
    for (auto& device : devices)
        device.type = type;
    // An empty list leaves no current device, so currentDevice then returns nullopt.
    std::string current = devices.empty() ? std::string() : devices.front().deviceId;
    m_devices[type] = { std::move(devices), current };
}

std::vector<RtcDeviceInfo> SimulatedMediaService::devices(RtcDeviceType type) const
{
    std::lock_guard lock(m_deviceMutex);
    auto found = m_devices.find(type);
    // Callers get a copy made under the lock, which stays valid on their own thread.
    return found == m_devices.end() ? std::vector<RtcDeviceInfo> {} : found->second.devices;
}

std::optional<RtcDeviceInfo> SimulatedMediaService::currentDevice(RtcDeviceType type) const
{
    std::lock_guard lock(m_deviceMutex);
    auto found = m_devices.find(type);
    if (found == m_devices.end())
        return std::nullopt;
    // If the current id is no longer listed, there is no current device.
    for (const auto& device : found->second.devices) {
        if (device.deviceId == found->second.currentId)
            return device;
    }
    return std::nullopt;
}

bool SimulatedMediaService::chooseDevice(RtcDeviceType type, const std::string& deviceId)
{
    std::lock_guard lock(m_deviceMutex);
    auto found = m_devices.find(type);
    if (found == m_devices.end())
        return false;
    auto& list = found->second;
    // An unlisted id leaves the current device unchanged, and the call reports false.
    bool listed = std::any_of(list.devices.begin(), list.devices.end(), [&](const auto& d) { return d.deviceId == deviceId; });
    if (listed)
        list.currentId = deviceId;
    return listed;
}

void SimulatedMediaService::setEnumerationObserver(std::function<void(RtcDeviceType)> observer)
{
    std::lock_guard lock(m_deviceMutex);
    m_enumerationObserver = std::move(observer);
}

void SimulatedMediaService::noteEnumeration(RtcDeviceType type) const
{
    // The observer is copied under the lock and called outside it. It may therefore call the
    // device methods, which take the same non-recursive mutex.
    std::function<void(RtcDeviceType)> observer;
    {
        std::lock_guard lock(m_deviceMutex);
        observer = m_enumerationObserver;
    }
    if (observer)
        observer(type);
}

// --- remote users

SimulatedMediaParticipant SimulatedMediaService::participant(std::uint64_t uid)
{
    // Only a handle; no user record exists until it joins or is updated.
    return SimulatedMediaParticipant(weak_from_this(), uid);
}

std::vector<SimulatedMediaService::RemoteUser> SimulatedMediaService::remoteUsers(const std::string& channel) const
{
    std::vector<RemoteUser> users;
    for (const auto& user : m_remoteUsers) {
        // An empty channel means out of every channel, so passing an empty channel matches nobody.
        if (!user.channel.empty() && user.channel == channel)
            users.push_back(user);
    }
    return users;
}

std::optional<SimulatedMediaService::RemoteUser> SimulatedMediaService::remoteUser(std::uint64_t uid) const
{
    auto found = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(), [uid](const auto& u) { return u.uid == uid; });
    return found == m_remoteUsers.end() ? std::nullopt : std::optional<RemoteUser>(*found);
}

void SimulatedMediaService::rejoinLocalUser()
{
    // A local engine that is not Joined hears nothing.
    if (!m_engine || m_engine->state().phase != SimulatedRtcEngine::JoinPhase::Joined)
        return;
    std::string channel = m_engine->state().channel;
    std::uint64_t uid = m_engine->state().uid;
    // The rejoin is reported with an elapsed time of 0.
    m_engine->deliverChannelEvent(
        channel, [channel, uid](RtcEngineDelegate& d, RtcEngine& e) { d.didRejoinChannel(e, channel, uid, 0); });
}

void SimulatedMediaService::remoteJoin(std::uint64_t uid, const std::string& channel)
{
    // An empty channel name is ignored, so this cannot be used to leave.
    if (channel.empty())
        return;
    auto found = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(), [uid](const auto& u) { return u.uid == uid; });
    // Defaults used only for a uid the service has never seen.
    RemoteUser user { uid, {}, false, false, true, { 640, 480 } };
    if (found != m_remoteUsers.end()) {
        // Someone still in a channel quits first, so the engine hears them go offline before the
        // new join. The record is then found again and its flags, sizes and volume are kept.
        if (!found->channel.empty())
            remoteLeave(uid, RtcUserOfflineReason::Quit);
        found = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(), [uid](const auto& u) { return u.uid == uid; });
        user = *found;
        m_remoteUsers.erase(found);
    }
    // Joining order is list order, so a joiner goes to the end.
    user.channel = channel;
    // Erasing and re-adding moves a rejoiner to the end. If A joins, then B, then A again, the
    // order is B, A.
    m_remoteUsers.push_back(user);
    if (m_engine) {
        // One delivered task reports the join, then one event for each state that differs from the
        // defaults.
        m_engine->deliverChannelEvent(channel, [user](RtcEngineDelegate& d, RtcEngine& e) {
            d.didJoinedOfUid(e, user.uid, 0);
            if (user.audioMuted)
                d.didAudioMuted(e, true, user.uid);
            if (user.videoMuted)
                d.didVideoMuted(e, true, user.uid);
            if (!user.videoEnabled)
                d.didLocalVideoEnabled(e, false, user.uid);
        });
        // A bound view may now have a picture, so surfaces redraw.
        m_engine->refreshVideoSurfaces();
    }
}

void SimulatedMediaService::remoteLeave(std::uint64_t uid, RtcUserOfflineReason reason)
{
    auto found = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(), [uid](const auto& u) { return u.uid == uid; });
    // Unknown users and users already out do nothing, so a second leave reports no second offline.
    if (found == m_remoteUsers.end() || found->channel.empty())
        return;
    std::string channel = found->channel;
    // The record stays with its flags, so a later join restores its mutes and sizes.
    found->channel.clear();
    if (m_engine) {
        m_engine->deliverRemoteOffline(channel, uid, reason);
        m_engine->refreshVideoSurfaces();
    }
}

void SimulatedMediaService::remoteUpdate(std::uint64_t uid, const std::function<void(RemoteUser&)>& change)
{
    auto found = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(), [uid](const auto& u) { return u.uid == uid; });
    if (found == m_remoteUsers.end()) {
        // An unknown uid gets a record outside any channel. The change is stored, but nothing is
        // delivered.
        m_remoteUsers.push_back(RemoteUser { uid, {}, false, false, true, { 640, 480 } });
        found = std::prev(m_remoteUsers.end());
    }
    RemoteUser before = *found;
    change(*found);
    RemoteUser after = *found;
    // Users outside any channel change silently; the engine learns their state when they join.
    if (!m_engine || after.channel.empty())
        return;
    // Each change reaches the local user as the kit's event for it.
    m_engine->deliverChannelEvent(after.channel, [before, after](RtcEngineDelegate& d, RtcEngine& e) {
        // Only fields that differ produce events. A volume change alone schedules an event that
        // reports none, though the task still carries any new first frames.
        if (before.audioMuted != after.audioMuted)
            d.didAudioMuted(e, after.audioMuted, after.uid);
        if (before.videoMuted != after.videoMuted)
            d.didVideoMuted(e, after.videoMuted, after.uid);
        if (before.videoEnabled != after.videoEnabled)
            d.didLocalVideoEnabled(e, after.videoEnabled, after.uid);
        // Sharing or stopping a screen changes streamSize, so it is reported as a size change.
        if (before.streamSize() != after.streamSize())
            d.videoSizeChanged(e, after.uid, after.streamSize(), 0);
    });
    // Redrawing lets a muted or resized stream show its change on the bound views.
    m_engine->refreshVideoSurfaces();
}

// --- pictures

std::optional<RtcVideoPicture> SimulatedMediaService::pictureForView(const View* view) const
{
    // With no engine, no view shows anything.
    return m_engine ? m_engine->pictureForView(view) : std::nullopt;
}

} // namespace platform
