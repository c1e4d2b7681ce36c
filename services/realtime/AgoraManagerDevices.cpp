/*
 * The device, muting, render-view, mirror and screen-capture operations of the manager, most of
 * them thin calls on the held engine that answer NotInitialized without one. Device listing runs
 * the engine's enumeration on a background worker and hands the result back on the main thread,
 * where a per-type generation number decides whether it may replace the stored list. Mirror
 * changes reuse the render mode kept on the local canvas, which updateVideoCanvas keeps current.
 * Screen capture builds an inset region from the given rectangle and captures it from the first
 * display.
 */
#include "services/realtime/AgoraManager.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "services/util/MediaUserID.h"
#include "services/util/ZRTools.h"

using platform::RtcDeviceType;
namespace RtcError = platform::RtcError;

namespace {

// Only type, id and name are copied; state keeps its default here and is set only by
// enumerateDevices when it marks the device in use.
AgoraRtcDeviceInfo menuItem(const platform::RtcDeviceInfo& device)
{
    AgoraRtcDeviceInfo item;
    item.type = static_cast<std::int32_t>(device.type);
    item.deviceId = device.deviceId;
    item.deviceName = device.deviceName;
    return item;
}

// Accepts 0 through VideoCapture's value, the range setDeviceByUser lets through to the cast into
// RtcDeviceType; anything else gets InvalidArgument there.
bool isDeviceType(std::int32_t type) { return type >= 0 && type <= static_cast<std::int32_t>(RtcDeviceType::VideoCapture); }

// The display a shared screen is taken from: the first screen's (the one
// with the menu bar); none without screens.
std::optional<std::uint32_t> firstDisplayNumber()
{
    auto screen = ZRTools::getFirstScreen();
    if (!screen)
        return std::nullopt;
    return screen->displayNumber();
}

} // namespace

// === Devices

void AgoraManager::getAudioRecordingDivice(DeviceListCallback callback)
{
    enumerateDevices(RtcDeviceType::AudioRecording, &AgoraManager::m_audioRecordingDivices,
        &AgoraManager::m_currentAudioRecordingInfo, std::move(callback));
}

void AgoraManager::getAudioPlayoutDivice(DeviceListCallback callback)
{
    enumerateDevices(RtcDeviceType::AudioPlayout, &AgoraManager::m_audioPlayoutDivices,
        &AgoraManager::m_currentAudioPlayoutInfo, std::move(callback));
}

void AgoraManager::getVideoCaptureDivice(DeviceListCallback callback)
{
    enumerateDevices(RtcDeviceType::VideoCapture, &AgoraManager::m_videoCaptureDivices,
        &AgoraManager::m_currentVideoCaptureInfo, std::move(callback));
}

void AgoraManager::getVideoRenderDivice(DeviceListCallback callback)
{
    // No current-device slot is passed, so render items are never marked and the stored render
    // device is not refreshed.
    enumerateDevices(RtcDeviceType::VideoRender, &AgoraManager::m_videoRenderDivices, nullptr, std::move(callback));
}

void AgoraManager::enumerateDevices(RtcDeviceType type, DeviceList AgoraManager::*list,
    std::optional<AgoraRtcDeviceInfo> AgoraManager::*current, DeviceListCallback callback)
{
    // Runs first because the engine is captured below and the worker calls it without checking for
    // null.
    ensureEngine();
    // Render devices have no device in use to mark.
    bool markInUse = current != nullptr;
    std::optional<std::string> inUseId;
    if (markInUse) {
        // The stored current device is refreshed on the calling thread before the list is queried,
        // so the marked id matches what the getters last saw.
        this->*current = currentDevice(type);
        if (this->*current)
            inUseId = (this->*current)->deviceId;
    }
    (this->*list).clear();
    // Answers can come back out of order: only the latest query of a kind
    // may fill the wrapper's list, so an older answer never replaces a newer one.
    auto& latest = m_deviceQueryGeneration[static_cast<std::size_t>(type)];
    // Example: two audio playout queries take generations 1 and 2; whichever answer of generation
    // 1 arrives meets latest 2, so only the wrapper's list from query 2 is kept.
    std::uint64_t generation = ++latest;

    // The worker fills a list of its own; the wrapper's list changes only on
    // the main thread, when the result is handed over.
    platform::dispatchBackground([weak = weak_from_this(), engine = m_agoraKit, type, list, markInUse, inUseId,
                           generation, callback = std::move(callback)]() mutable {
        DeviceList found;
        for (const auto& device : engine->enumerateDevices(type)) {
            auto item = menuItem(device);
            if (markInUse)
                item.state = inUseId && device.deviceId == *inUseId;
            found.push_back(std::move(item));
        }
        // The engine goes back with the result, so its last reference is never dropped on the worker.
        platform::dispatchMain([weak, type, list, generation, found = std::move(found), callback = std::move(callback),
                                   engine = std::move(engine)]() mutable {
            engine.reset();
            // Once the manager is gone nothing is stored and the callback is not called.
            auto self = weak.lock();
            if (!self)
                return;
            // A stale answer still reaches its own caller, but the wrapper's list stays empty or
            // holds the newer result.
            if (generation != self->m_deviceQueryGeneration[static_cast<std::size_t>(type)]) {
                if (callback)
                    callback(found);
                return;
            }
            (*self).*list = std::move(found);
            if (callback)
                callback((*self).*list);
        });
    },
        platform::BackgroundWork::Devices);
}

std::optional<AgoraRtcDeviceInfo> AgoraManager::currentDevice(RtcDeviceType type)
{
    // Without an engine this is none, and enumerateDevices then stores none in the current slot;
    // the getters below do not make an engine.
    if (!m_agoraKit)
        return std::nullopt;
    auto device = m_agoraKit->getDeviceInfo(type);
    return device ? std::optional(menuItem(*device)) : std::nullopt;
}

std::optional<AgoraRtcDeviceInfo> AgoraManager::getCurrentAudioRecordingDivice()
{
    return currentDevice(RtcDeviceType::AudioRecording);
}

std::optional<AgoraRtcDeviceInfo> AgoraManager::getCurrentAudioPlayoutDivice()
{
    return currentDevice(RtcDeviceType::AudioPlayout);
}

std::optional<AgoraRtcDeviceInfo> AgoraManager::getCurrentVideoCaptureDivice()
{
    return currentDevice(RtcDeviceType::VideoCapture);
}

std::optional<AgoraRtcDeviceInfo> AgoraManager::getCurrentVideoRenderDivice()
{
    return currentDevice(RtcDeviceType::VideoRender);
}

// Checks the engine before the type, so without an engine even a bad type answers NotInitialized;
// otherwise the engine's own code is returned.
std::int32_t AgoraManager::setDeviceByUser(const AgoraRtcDeviceInfo& device)
{
    if (!m_agoraKit)
        return RtcError::NotInitialized;
    if (!isDeviceType(device.type))
        return RtcError::InvalidArgument;
    return m_agoraKit->setDevice(static_cast<RtcDeviceType>(device.type), device.deviceId);
}

// === Muting

void AgoraManager::enableLocalAudioForUser(bool enabled, FlagCallback block)
{
    // The flag is inverted for the engine: enabled true unmutes. block gets false on any nonzero
    // code, including when there is no engine.
    int result = m_agoraKit ? m_agoraKit->muteLocalAudioStream(!enabled) : RtcError::NotInitialized;
    if (block)
        block(result == 0);
}

// Without an engine block is never called.
void AgoraManager::enableLocalVideoForUser(bool enabled, FlagCallback block)
{
    if (!m_agoraKit)
        return;
    // This call's result is ignored; only enableLocalVideo's code decides whether block runs.
    m_agoraKit->muteLocalVideoStream(!enabled);
    if (m_agoraKit->enableLocalVideo(enabled) == 0 && block)
        block(enabled);
}

int AgoraManager::muteRemoteAllAudioStreamForUser(bool mute)
{
    return m_agoraKit ? m_agoraKit->muteAllRemoteAudioStreams(mute) : RtcError::NotInitialized;
}

int AgoraManager::muteRemoteAllVideoStreamForUser(bool mute)
{
    return m_agoraKit ? m_agoraKit->muteAllRemoteVideoStreams(mute) : RtcError::NotInitialized;
}

int AgoraManager::muteRemoteVideoStreamForUser(std::uint64_t uid, bool mute)
{
    return m_agoraKit ? m_agoraKit->muteRemoteVideoStream(uid, mute) : RtcError::NotInitialized;
}

void AgoraManager::setVideoStreamType(bool small, std::uint64_t uid)
{
    // Without an engine nothing happens and no code is reported.
    if (m_agoraKit)
        m_agoraKit->setRemoteVideoStream(
            uid, small ? platform::RtcRemoteVideoStreamType::Low : platform::RtcRemoteVideoStreamType::High);
}

// === Render views

void AgoraManager::setRemoteVideoCanvas(std::uint64_t uid, const ViewRef& view)
{
    // The canvas is made and filed even without an engine; only the engine's setup is skipped.
    auto canvas = setAgoraVideoCanvas(uid, view);
    if (m_agoraKit)
        m_agoraKit->setupRemoteVideo(*canvas);
}

void AgoraManager::updateVideoCanvas(const std::string& uid, bool fill, bool local)
{
    // Both local and remote users must already have a canvas filed under this text id, or nothing
    // changes.
    if (!m_dicCanvas.contains(uid))
        return;
    auto mode = fill ? platform::RtcRenderMode::Hidden : platform::RtcRenderMode::Fit;
    if (local) {
        if (m_agoraKit)
            m_agoraKit->setLocalRenderMode(mode);
        // Kept on the canvas, so a later mirror change keeps the mode.
        if (m_localCanvas)
            m_localCanvas->renderMode = mode;
    } else if (m_agoraKit) {
        // The text id is turned back into a numeric user id for the engine.
        m_agoraKit->setRemoteRenderMode(mediaUserIDFromText(uid), mode);
    }
}

void AgoraManager::updateLocalCanvasView(const ViewRef& view)
{
    // Only the canvas's view is swapped; the engine is not set up again here.
    if (m_localCanvas)
        m_localCanvas->view = view;
}

// === Mirror

std::int32_t AgoraManager::setMirrorModeForLocalVideo(bool mirror)
{
    // The flag is stored even when no engine is held or the engine call fails.
    m_mirrorMode = mirror;
    return mirror ? enableMirrorModeForLocalVideo() : disableMirrorModeForLocalVideo();
}

std::int32_t AgoraManager::enableMirrorModeForLocalVideo() { return mirrorLocalVideo(platform::RtcVideoMirrorMode::Enabled); }

std::int32_t AgoraManager::disableMirrorModeForLocalVideo()
{
    return mirrorLocalVideo(platform::RtcVideoMirrorMode::Disabled);
}

int AgoraManager::mirrorLocalVideo(platform::RtcVideoMirrorMode mode)
{
    if (!m_agoraKit)
        return RtcError::NotInitialized;
    // With no local canvas the mirror change falls back to Hidden, the fill mode.
    auto renderMode = m_localCanvas ? m_localCanvas->renderMode : platform::RtcRenderMode::Hidden;
    return m_agoraKit->setLocalRenderMode(renderMode, mode);
}

// === Screen capture

std::int64_t AgoraManager::beginShareScreenWindowByAgora(const platform::Rect& rect)
{
    if (!m_agoraKit)
        return RtcError::NotInitialized;
    platform::RtcScreenCaptureParameters parameters;
    parameters.frameRate = 8;
    parameters.dimensions = { 1280, 960 };
    parameters.bitrate = 0;
    // The region leaves out a thin frame of the shared area; its origin is
    // the display's, whatever the rectangle's own origin.
    platform::Rect region { 2, 25, rect.width() - 4, rect.height() - 5 };
    // Without a screen no capture starts and InvalidArgument is returned.
    auto display = firstDisplayNumber();
    if (!display)
        return RtcError::InvalidArgument;
    // Example: a 1440 by 900 rectangle gives the region (2, 25, 1436, 895) on the first display.
    return m_agoraKit->startScreenCaptureByDisplayId(*display, region, parameters);
}

std::int64_t AgoraManager::endShareScreenWindowByAgora()
{
    return m_agoraKit ? m_agoraKit->stopScreenCapture() : RtcError::NotInitialized;
}

// The argument is ignored; this is the same as endShareScreenWindowByAgora.
std::int64_t AgoraManager::stopShareScreenWindowByAgora(const void*) { return endShareScreenWindowByAgora(); }
