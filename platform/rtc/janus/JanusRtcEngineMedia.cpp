/*
 * Runs the media side of a Janus-backed RTC engine. It builds and drives the local WebRTC
 * publisher from the stored mute, enable, preview, encoder and screen-share state, and scales the
 * latest local and remote frames into pixel buffers for bound views. It also sets each remote
 * user's playback and video receiving through the room's subscribers, and reports volumes, network
 * quality and last-mile probes to the delegate through emit. Most setters run inside perform,
 * store a flag and end in an apply method that pushes state to whichever of the publisher, room
 * and surfaces exist. Stored state is also what ensurePublisher reads when it builds a publisher
 * later. Asynchronous callbacks hold only a weak reference and check m_destroyed, and the join
 * generation where relevant, before touching state.
 */
#include "platform/rtc/janus/JanusRtcEngine.h"

#include "platform/rtc/RtcSettingAnswers.h"

#include "platform/rtc/janus/JanusSession.h"
#include "platform/rtc/janus/JanusVideoRoom.h"
#include "platform/rtc/janus/MediaDeviceList.h"
#include "platform/rtc/janus/NetworkQualityScale.h"
#include "platform/rtc/webrtc/ScreenRegionGrab.h"
#include "platform/rtc/webrtc/WebRtcPublisher.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

// Used when screen capture parameters give a frame rate of 0.
constexpr int kDefaultScreenFrameRate = 5;
// A shared screen is sent at most this big, at this bitrate, unless asked otherwise.
constexpr Size kDefaultScreenSize { 1280, 960 };
constexpr int kDefaultScreenBitrateKbps = 1200;

// Inclusive range: 0 and 400 pass, -1 and 401 make both volume setters return InvalidArgument and
// change nothing.
bool validVolume(int volume) { return volume >= 0 && volume <= 400; }

// The microphone's bitrate for each audio profile: default, speech,
// music, music in stereo, high-quality music, high-quality music in stereo.
constexpr std::array<int, RtcSettingAnswers::kAudioProfiles> kProfileBitrateKbps { 32, 18, 48, 56, 128, 192 };

// The encoder's frame dropping for each degradation preference: keep the
// quality (drop frames early), keep the frame rate (never drop), balanced.
int dropFrameThreshold(std::int64_t preference)
{
    // Preference 0 gives 60 and 2 gives 30; 1 and any other value, including negative ones, give
    // 0.
    switch (preference) {
    case 0:
        return 60;
    case 2:
        return 30;
    default:
        return 0;
    }
}

// The size sent: a fixed orientation turns the configured size to it.
Size orientedSize(Size size, std::int64_t orientation)
{
    // Orientation 1 turns 480x640 into 640x480, and orientation 2 turns 640x480 into 480x640. A
    // square such as 640x640 is never swapped, and any other orientation value keeps the size.
    bool portrait = size.height > size.width;
    if ((orientation == 1 && portrait) || (orientation == 2 && !portrait && size.width != size.height))
        return { size.height, size.width };
    return size;
}

} // namespace

// --- the local peer

void JanusRtcEngine::ensurePublisher()
{
    // Idempotent: an existing publisher is kept, and nothing is built once the engine is
    // destroyed.
    if (m_publisher || m_destroyed)
        return;
    PublisherSettings settings;
    settings.uid = m_uid;
    settings.cameraDevice = chosenDevice(RtcDeviceType::VideoCapture);
    settings.cameraOn = wantsCamera();
    settings.microphone = chosenDevice(RtcDeviceType::AudioRecording);
    settings.stampCaptureTime = m_stampCaptureTime;
    // Empty encoder dimensions keep PublisherSettings' own default, which is still turned by the
    // orientation below.
    if (!m_encoder.dimensions.isEmpty())
        settings.dimensions = m_encoder.dimensions;
    settings.dimensions = orientedSize(settings.dimensions, m_encoder.orientationMode);
    settings.mirrored = m_encoder.mirrorMode == static_cast<std::int64_t>(RtcVideoMirrorMode::Enabled);
    settings.dropFrameThreshold = dropFrameThreshold(m_encoder.degradationPreference);
    settings.audioBitrateKbps = kProfileBitrateKbps[static_cast<std::size_t>(m_audioProfile)];
    // Zero or negative values keep the settings' defaults; larger ones are capped, so a frame rate
    // of 120 becomes 60 and a bitrate of 20000 becomes 10000 kbps.
    if (m_encoder.frameRate > 0)
        settings.frameRate = static_cast<int>(std::min<std::int64_t>(m_encoder.frameRate, 60));
    if (m_encoder.bitrate > 0)
        settings.bitrateKbps = static_cast<int>(std::min<std::int64_t>(m_encoder.bitrate, 10000));
    m_publisher = WebRtcPublisher::create(settings);
    // A fresh publisher has not been offered to the room yet.
    m_publisherOffered = false;
    // The handler captures a weak reference so the publisher does not keep the engine alive;
    // frames after destruction are dropped.
    m_publisher->setLocalFrameHandler([weak = weak_from_this()](std::shared_ptr<const VideoFrame> frame) {
        if (auto self = weak.lock())
            self->localFrameArrived(std::move(frame));
    });
    // Setters called before the publisher existed only stored their values, so the volume, screen
    // source and mute state are pushed here.
    m_publisher->setRecordingVolume(m_recordingVolume);
    applyScreenSource();
    applyLocalMedia();
}

// Also drops the last local frame, so pixelsForView returns nothing for the local view rather than
// a stale picture.
void JanusRtcEngine::closePublisher()
{
    if (m_publisher)
        m_publisher->close();
    m_publisher.reset();
    m_publisherOffered = false;
    m_localFrame.reset();
}

JanusParticipantState JanusRtcEngine::localState() const
{
    // Video counts as off when either the global or the local video switch is off; screen sharing
    // is flagged whenever a capture is stored.
    return JanusParticipantState { m_uid, m_localAudioMuted, m_localVideoMuted, !m_videoEnabled || !m_localVideoEnabled,
        m_screenCapture.has_value() };
}

// Nothing leaves the machine while muted; a shared screen goes out even
// with the camera switched off.
void JanusRtcEngine::applyLocalMedia()
{
    // The publisher sending flags come first, then the camera, then the room's copy of the state,
    // and the surfaces redraw last.
    auto state = localState();
    if (m_publisher) {
        m_publisher->setAudioSending(!state.audioMuted);
        m_publisher->setVideoSending(state.isSendingVideo());
    }
    applyCamera();
    if (m_room)
        m_room->updateState(state);
    m_surfaces.refresh();
}

void JanusRtcEngine::applyScreenSource()
{
    // Without a publisher the stored capture waits for ensurePublisher to apply it.
    if (!m_publisher)
        return;
    if (!m_screenCapture) {
        m_publisher->clearScreenSource();
        return;
    }
    auto capture = *m_screenCapture;
    // Zero parameters fall back to the defaults, 5 fps, 1280x960 and 1200 kbps, while 60 fps is
    // capped to 30 and 20000 kbps to 10000.
    int frameRate = capture.parameters.frameRate > 0 ? static_cast<int>(std::min<std::int64_t>(capture.parameters.frameRate, 30))
                                                     : kDefaultScreenFrameRate;
    Size largest = capture.parameters.dimensions.isEmpty() ? kDefaultScreenSize : capture.parameters.dimensions;
    int bitrate = capture.parameters.bitrate > 0 ? static_cast<int>(std::min<std::int64_t>(capture.parameters.bitrate, 10000))
                                                 : kDefaultScreenBitrateKbps;
    m_publisher->setScreenSource(screenRegionGrab(capture.displayId, capture.region, largest), frameRate, bitrate);
}

void JanusRtcEngine::localFrameArrived(std::shared_ptr<const VideoFrame> frame)
{
    // Null or empty frames are ignored and leave the previous frame in place.
    if (m_destroyed || !frame || frame->width <= 0 || frame->height <= 0)
        return;
    m_localFrame = std::move(frame);
    if (m_localCanvas)
        m_surfaces.refresh(m_localCanvas->view.lock().get());
    // firstLocalVideoFrame fires once, with 0 as elapsed time, until stopPreview while idle or
    // enableLocalVideo(false) clears m_localFrameShown.
    if (m_localFrameShown || !isCapturingCamera())
        return;
    m_localFrameShown = true;
    Size size { static_cast<double>(m_localFrame->width), static_cast<double>(m_localFrame->height) };
    emit([size](RtcEngineDelegate& d, RtcEngine& e) { d.firstLocalVideoFrame(e, size, 0); });
}

// A camera switched off is closed, not only kept from sending; a muted one
// still captures for the preview.
bool JanusRtcEngine::wantsCamera() const
{
    // Unlike isCapturingCamera, any non-idle phase counts here, so the camera opens while the join
    // is still under way.
    return !m_destroyed && m_videoEnabled && m_localVideoEnabled && (m_previewing || m_phase != JoinPhase::Idle);
}

void JanusRtcEngine::applyCamera()
{
    if (m_publisher)
        m_publisher->setCamera(wantsCamera(), chosenDevice(RtcDeviceType::VideoCapture), m_uid);
}

void JanusRtcEngine::applyDevices()
{
    applyCamera();
    if (m_publisher)
        m_publisher->setMicrophone(chosenDevice(RtcDeviceType::AudioRecording));
    applyRemoteAudio();
}

// False when no publisher exists.
bool JanusRtcEngine::isCameraOpen() const { return m_publisher && m_publisher->isCameraOpen(); }

bool JanusRtcEngine::isCapturingCamera() const
{
    // Only previewing or a completed join counts; this gates drawing the local view and the
    // first-frame event.
    return !m_destroyed && m_videoEnabled && m_localVideoEnabled && (m_previewing || m_phase == JoinPhase::Joined);
}

// --- remote pictures

bool JanusRtcEngine::isShowingRemote(std::uint64_t uid) const
{
    auto remote = m_remotes.find(uid);
    // A remote is drawn only after joining, while that user sends video and neither the global nor
    // the per-user mute hides it.
    return m_phase == JoinPhase::Joined && remote != m_remotes.end() && remote->second.state.isSendingVideo()
        && !m_allRemoteVideoMuted && !m_mutedRemoteVideo.contains(uid);
}

void JanusRtcEngine::remoteFrameArrived(std::uint64_t uid, std::shared_ptr<const VideoFrame> frame)
{
    auto remote = m_remotes.find(uid);
    // Frames for users not in m_remotes are dropped uncounted.
    if (m_destroyed || !frame || frame->width <= 0 || frame->height <= 0 || remote == m_remotes.end())
        return;
    // Counted before the visibility check, so hidden video still increases framesDecoded.
    ++remote->second.framesDecoded;
    // A copy: the observer may replace itself.
    if (auto observer = m_remoteFrameObserver)
        observer(uid, *frame);
    // Hidden frames are not stored; the user's frame keeps the last one shown.
    if (!isShowingRemote(uid))
        return;
    // The size is taken before the frame is moved into the remote entry.
    Size size { static_cast<double>(frame->width), static_cast<double>(frame->height) };
    remote->second.frame = std::move(frame);
    if (auto canvas = m_remoteCanvases.find(uid); canvas != m_remoteCanvases.end())
        m_surfaces.refresh(canvas->second.view.lock().get());
    // For example, 640x360 then 1280x720 emits firstRemoteVideoDecoded once with the time since
    // joining, then one videoSizeChanged; a repeated size emits nothing.
    if (!remote->second.firstFrameShown) {
        remote->second.firstFrameShown = true;
        remote->second.shownSize = size;
        int elapsed = elapsedSinceJoin();
        emit([uid, size, elapsed](RtcEngineDelegate& d, RtcEngine& e) { d.firstRemoteVideoDecoded(e, uid, size, elapsed); });
    } else if (remote->second.shownSize != size) {
        remote->second.shownSize = size;
        emit([uid, size](RtcEngineDelegate& d, RtcEngine& e) { d.videoSizeChanged(e, uid, size, 0); });
    }
}

std::size_t JanusRtcEngine::framesDecoded(std::uint64_t uid) const
{
    auto remote = m_remotes.find(uid);
    // Unknown users report 0.
    return remote == m_remotes.end() ? 0 : remote->second.framesDecoded;
}

std::shared_ptr<const std::vector<std::uint32_t>> JanusRtcEngine::pixelsForView(
    const View* view, int width, int height) const
{
    if (!view || m_destroyed)
        return nullptr;
    // Each view gets its own scaler entry in m_scaledPictures, created on first use.
    auto draw = [&](const std::shared_ptr<const VideoFrame>& frame, RtcRenderMode mode, bool mirrored) {
        return m_scaledPictures[view].pixels(frame, mode, mirrored, width, height);
    };
    // The local canvas is checked first, so a view bound both locally and remotely shows the local
    // picture.
    if (m_localCanvas && m_localCanvas->view.lock().get() == view) {
        if (!isCapturingCamera() || !m_localFrame) {
            // With nothing to draw, the view's cached scaling is dropped.
            m_scaledPictures.erase(view);
            return nullptr;
        }
        // Any mirror mode other than Disabled mirrors the local picture.
        return draw(m_localFrame, m_localRenderMode, m_localMirrorMode != RtcVideoMirrorMode::Disabled);
    }
    for (const auto& [uid, canvas] : m_remoteCanvases) {
        if (canvas.view.lock().get() != view)
            continue;
        auto remote = m_remotes.find(uid);
        // isShowingRemote is false for a missing user, so the short-circuit keeps remote from
        // being dereferenced at end().
        if (!isShowingRemote(uid) || !remote->second.frame) {
            m_scaledPictures.erase(view);
            return nullptr;
        }
        auto mode = m_remoteRenderModes.find(uid);
        // A per-user render mode wins over the canvas's own mode; remote pictures are never
        // mirrored.
        return draw(remote->second.frame, mode != m_remoteRenderModes.end() ? mode->second : canvas.renderMode, false);
    }
    // A view bound to no canvas gets nothing.
    return nullptr;
}

void JanusRtcEngine::syncVideoSurfaces()
{
    // Collects the live views of every canvas; views whose owners are gone are skipped.
    std::vector<std::shared_ptr<View>> bound;
    if (m_localCanvas)
        if (auto view = m_localCanvas->view.lock())
            bound.push_back(view);
    for (const auto& [uid, canvas] : m_remoteCanvases)
        if (auto view = canvas.view.lock())
            bound.push_back(view);
    // Scaler entries for views no longer bound are dropped.
    std::erase_if(m_scaledPictures, [&](const auto& entry) {
        return std::ranges::none_of(bound, [&](const auto& view) { return view.get() == entry.first; });
    });
    m_surfaces.sync(bound, weak_from_this());
    m_surfaces.refresh();
}

// --- audio

int JanusRtcEngine::adjustPlaybackSignalVolume(int volume)
{
    return perform([&] {
        // An invalid volume returns InvalidArgument and leaves the old volume in place.
        if (!validVolume(volume))
            return RtcError::InvalidArgument;
        m_playbackVolume = volume;
        applyRemoteAudio();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::adjustRecordingSignalVolume(int volume)
{
    return perform([&] {
        if (!validVolume(volume))
            return RtcError::InvalidArgument;
        // The volume is stored even without a publisher so that ensurePublisher can apply it
        // later.
        m_recordingVolume = volume;
        if (m_publisher)
            m_publisher->setRecordingVolume(volume);
        return RtcError::Ok;
    });
}

// Stereo is not sent: the microphone goes out in one channel, so a stereo
// profile gets its bitrate and the answer that the rest is not supported.
int JanusRtcEngine::setAudioProfile(int profile, int scenario)
{
    return perform([&] {
        // Only InvalidArgument rejects the profile; any other answer is stored, applied and
        // returned to the caller.
        int answer = RtcSettingAnswers::audioProfile(profile, scenario);
        if (answer == RtcError::InvalidArgument)
            return answer;
        m_audioProfile = profile;
        if (m_publisher)
            m_publisher->setAudioBitrate(kProfileBitrateKbps[static_cast<std::size_t>(profile)]);
        return answer;
    });
}

int JanusRtcEngine::muteLocalAudioStream(bool mute)
{
    return perform([&] {
        m_localAudioMuted = mute;
        applyLocalMedia();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::muteAllRemoteAudioStreams(bool mute)
{
    return perform([&] {
        m_allRemoteAudioMuted = mute;
        applyRemoteAudio();
        return RtcError::Ok;
    });
}

void JanusRtcEngine::applyRemoteAudio()
{
    // Without a room there are no subscribers to set.
    if (!m_room)
        return;
    auto speaker = chosenDevice(RtcDeviceType::AudioPlayout);
    for (const auto& [uid, remote] : m_remotes)
        if (auto subscriber = m_room->subscriber(uid)) {
            // Every subscribed remote gets the chosen speaker and the current volume, with
            // playback off while all remote audio is muted.
            subscriber->setSpeaker(speaker);
            subscriber->setAudioPlayback(!m_allRemoteAudioMuted, m_playbackVolume);
        }
}

// --- volume reports

int JanusRtcEngine::enableAudioVolumeIndication(int intervalMs, int smooth, bool)
{
    return perform([&] {
        // The previous timer and smoothing history are cleared before validation, so even a
        // rejected call stops earlier reports; an interval of 0 or less just turns reports off.
        m_volumeTimer.reset();
        m_smoothedVolumes.clear();
        if (intervalMs <= 0)
            return RtcError::Ok;
        if (intervalMs < RtcVolumeReports::kShortestIntervalMs || smooth < 0 || smooth > RtcVolumeReports::kMostSmoothing)
            return RtcError::InvalidArgument;
        m_volumeSmoothing = smooth;
        // The interval goes to the timer in seconds and repeats, so 200 ms becomes 0.2.
        m_volumeTimer = Timer::scheduled<JanusRtcEngine>(intervalMs / 1000.0, true, weak_from_this(),
            [](JanusRtcEngine& self, Timer&) { self.reportAudioVolumes(); });
        return RtcError::Ok;
    });
}

// Each user's loudness as its peer measures it now, smoothed over the
// reports before: a muted user is silent.
void JanusRtcEngine::reportAudioVolumes()
{
    if (m_phase != JoinPhase::Joined || !m_room)
        return;
    auto smoothed = [this](std::uint64_t uid, int now) {
        auto& volume = m_smoothedVolumes[uid];
        // The map starts each user at 0: with smoothing 3 a first reading of 80 gives (0*3+80)/4 =
        // 20, and a later 80 gives (20*3+80)/4 = 35.
        volume = (volume * m_volumeSmoothing + now) / (m_volumeSmoothing + 1);
        return static_cast<int>(std::lround(volume));
    };
    std::vector<RtcAudioVolumeInfo> speakers;
    // The local user is listed as uid 0, silent when muted or without a publisher.
    speakers.push_back({ 0, smoothed(0, m_publisher && !m_localAudioMuted ? m_publisher->audioVolume() : 0) });
    for (const auto& [uid, remote] : m_remotes) {
        auto subscriber = m_room->subscriber(uid);
        speakers.push_back({ uid, smoothed(uid, subscriber && !remote.state.audioMuted ? subscriber->audioVolume() : 0) });
    }
    // The total is the loudest single speaker, not a sum.
    int total = 0;
    for (const auto& speaker : speakers)
        total = std::max(total, speaker.volume);
    emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.reportAudioVolumeIndication(e, speakers, total); });
}

// --- video

// A video nobody here wants is not sent by the server at all, so paging
// saves the bandwidth and the decoding, not only the drawing.
void JanusRtcEngine::applyRemoteVideo(std::uint64_t uid)
{
    if (m_room) {
        // Each call sends both the stream choice and the receiving flag for one user.
        m_room->setLowVideoStream(uid, m_lowStreamUsers.contains(uid));
        // With m_stopsHiddenRemoteVideo off, video is always received; with it on, a globally or
        // individually muted user is not.
        m_room->setVideoReceiving(
            uid, !m_stopsHiddenRemoteVideo || (!m_allRemoteVideoMuted && !m_mutedRemoteVideo.contains(uid)));
    }
}

void JanusRtcEngine::setStopsHiddenRemoteVideo(bool stops)
{
    m_stopsHiddenRemoteVideo = stops;
    // Every known remote is re-evaluated under the new rule.
    for (const auto& [uid, remote] : m_remotes)
        applyRemoteVideo(uid);
}

int JanusRtcEngine::setupLocalVideo(const std::optional<RtcVideoCanvas>& canvas)
{
    return perform([&] {
        // An empty canvas unbinds the local view; a present one also resets the local render mode.
        m_localCanvas = canvas;
        if (canvas)
            m_localRenderMode = canvas->renderMode;
        syncVideoSurfaces();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::setupRemoteVideo(const RtcVideoCanvas& canvas)
{
    return perform([&] {
        // Replacing a user's canvas also replaces any render mode set earlier through
        // setRemoteRenderMode.
        m_remoteCanvases[canvas.uid] = canvas;
        m_remoteRenderModes[canvas.uid] = canvas.renderMode;
        syncVideoSurfaces();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::startPreview()
{
    return perform([&] {
        m_previewing = true;
        // The publisher is built only while video is enabled; applyCamera then opens or closes the
        // camera on whichever publisher exists.
        if (m_videoEnabled)
            ensurePublisher();
        applyCamera();
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::stopPreview()
{
    return perform([&] {
        m_previewing = false;
        // Only an idle engine drops its publisher; in a call the publisher stays and only the
        // camera is re-evaluated.
        if (m_phase == JoinPhase::Idle) {
            closePublisher();
            m_localFrameShown = false;
        }
        applyCamera();
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::muteLocalVideoStream(bool mute)
{
    return perform([&] {
        m_localVideoMuted = mute;
        applyLocalMedia();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::enableLocalVideo(bool enabled)
{
    return perform([&] {
        m_localVideoEnabled = enabled;
        // A camera switched back on announces its first frame again.
        if (!enabled)
            m_localFrameShown = false;
        applyLocalMedia();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::muteAllRemoteVideoStreams(bool mute)
{
    return perform([&] {
        m_allRemoteVideoMuted = mute;
        // Every known remote is re-evaluated; the flag also hides pictures through
        // isShowingRemote.
        for (const auto& [uid, remote] : m_remotes)
            applyRemoteVideo(uid);
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::muteRemoteVideoStream(std::uint64_t uid, bool mute)
{
    return perform([&] {
        // The set makes muting idempotent: repeated mutes or unmutes of one user change nothing
        // more.
        if (mute)
            m_mutedRemoteVideo.insert(uid);
        else
            m_mutedRemoteVideo.erase(uid);
        applyRemoteVideo(uid);
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::setRemoteVideoStream(std::uint64_t uid, RtcRemoteVideoStreamType type)
{
    return perform([&] {
        // Any stream type other than High or Low is rejected without changing the set.
        if (type != RtcRemoteVideoStreamType::High && type != RtcRemoteVideoStreamType::Low)
            return RtcError::InvalidArgument;
        if (type == RtcRemoteVideoStreamType::Low)
            m_lowStreamUsers.insert(uid);
        else
            m_lowStreamUsers.erase(uid);
        applyRemoteVideo(uid);
        return RtcError::Ok;
    });
}

int JanusRtcEngine::setLocalRenderMode(RtcRenderMode mode)
{
    return perform([&] {
        // The mirror mode is left as it was.
        m_localRenderMode = mode;
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::setLocalRenderMode(RtcRenderMode mode, RtcVideoMirrorMode mirror)
{
    return perform([&] {
        m_localRenderMode = mode;
        m_localMirrorMode = mirror;
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::setRemoteRenderMode(std::uint64_t uid, RtcRenderMode mode)
{
    return perform([&] {
        // Applies even to users with no canvas yet, but a later setupRemoteVideo overwrites it.
        m_remoteRenderModes[uid] = mode;
        m_surfaces.refresh();
        return RtcError::Ok;
    });
}

// --- devices: these may run on a worker thread, so they touch only the
// guarded choices and the atomic destroyed flag.

std::vector<RtcDeviceInfo> JanusRtcEngine::enumerateDevices(RtcDeviceType type)
{
    // A destroyed engine lists no devices.
    if (m_destroyed)
        return {};
    return MediaDeviceList::devices(type);
}

std::string JanusRtcEngine::chosenDevice(RtcDeviceType type) const
{
    // The choice is returned as a copy, so the lock is held only for the lookup.
    std::lock_guard lock(m_deviceMutex);
    auto chosen = m_chosenDevices.find(type);
    return chosen == m_chosenDevices.end() ? std::string() : chosen->second;
}

std::optional<RtcDeviceInfo> JanusRtcEngine::getDeviceInfo(RtcDeviceType type)
{
    if (m_destroyed)
        return std::nullopt;
    // The chosen device is returned while it is still listed; otherwise the first listed device is
    // returned, and an empty list gives nothing.
    auto devices = MediaDeviceList::devices(type);
    if (devices.empty())
        return std::nullopt;
    std::lock_guard lock(m_deviceMutex);
    auto chosen = m_chosenDevices.find(type);
    if (chosen != m_chosenDevices.end())
        for (const auto& device : devices)
            if (device.deviceId == chosen->second)
                return device;
    return devices.front();
}

int JanusRtcEngine::setDevice(RtcDeviceType type, const std::string& deviceId)
{
    if (m_destroyed)
        return RtcError::NotInitialized;
    auto devices = MediaDeviceList::devices(type);
    // Only an id present in the current device list is accepted.
    bool listed = std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.deviceId == deviceId; });
    if (!listed)
        return RtcError::InvalidArgument;
    {
        // The lock is scoped so it is released before the main-thread dispatch.
        std::lock_guard lock(m_deviceMutex);
        m_chosenDevices[type] = deviceId;
    }
    // The running media takes the choice on the main thread.
    dispatchMain([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && !self->m_destroyed)
            self->applyDevices();
    });
    return RtcError::Ok;
}

// --- screen capture

int JanusRtcEngine::startScreenCaptureByDisplayId(
    std::uint32_t displayId, const Rect& region, const RtcScreenCaptureParameters& parameters)
{
    return perform([&] {
        // A zero-sized region is rejected, while a frame rate or bitrate of 0 is accepted and
        // means the defaults.
        if (region.width() <= 0 || region.height() <= 0 || parameters.frameRate < 0 || parameters.bitrate < 0)
            return RtcError::InvalidArgument;
        // Replaces any capture already running.
        m_screenCapture = RtcScreenCapture { displayId, region, parameters };
        applyScreenSource();
        applyLocalMedia();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::stopScreenCapture()
{
    return perform([&] {
        // Clearing the capture makes applyScreenSource remove the source, and the local state
        // stops flagging screen sharing.
        m_screenCapture.reset();
        applyScreenSource();
        applyLocalMedia();
        return RtcError::Ok;
    });
}

// --- network

void JanusRtcEngine::reportNetworkQuality()
{
    // Quality is measured only in a joined room.
    if (m_phase != JoinPhase::Joined || !m_room)
        return;
    auto weak = weak_from_this();
    // Results that arrive after a rejoin carry an old generation and are dropped.
    std::uint64_t generation = m_joinGeneration;
    if (m_publisher) {
        m_publisher->requestStats([weak, generation](TransportStats stats) {
            auto self = weak.lock();
            if (!self || self->m_joinGeneration != generation || self->m_destroyed)
                return;
            // fromStats sees whether the publisher was connected before this sample; the flag is
            // updated afterwards and stays set once true.
            int tx = NetworkQualityScale::fromStats(stats, self->m_publisherWasConnected);
            self->m_publisherWasConnected = self->m_publisherWasConnected || stats.connected;
            // rx is whatever m_worstReceiveQuality holds when this callback runs, which may still
            // be kUnknown.
            int rx = self->m_worstReceiveQuality;
            // The local user reports as user 0, as the kit does.
            self->emit([tx, rx](RtcEngineDelegate& d, RtcEngine& e) { d.networkQuality(e, 0, tx, rx); });
        });
    }
    // The worst receive quality restarts every round, before the subscriber requests go out.
    m_worstReceiveQuality = NetworkQualityScale::kUnknown;
    for (const auto& [uid, remote] : m_remotes) {
        auto subscriber = m_room->subscriber(uid);
        if (!subscriber)
            continue;
        subscriber->requestStats([weak, generation, uid](TransportStats stats) {
            auto self = weak.lock();
            if (!self || self->m_joinGeneration != generation || self->m_destroyed)
                return;
            auto remote = self->m_remotes.find(uid);
            if (remote == self->m_remotes.end())
                return;
            // What reaches this machine of the user's stream tells of both
            // their sending and this side's receiving.
            int quality = NetworkQualityScale::fromStats(stats, remote->second.wasConnected);
            remote->second.wasConnected = remote->second.wasConnected || stats.connected;
            // The largest value seen this round is kept as the worst.
            self->m_worstReceiveQuality = std::max(self->m_worstReceiveQuality, quality);
            // A remote user's single figure is reported as both their sending and receiving
            // quality.
            self->emit([uid, quality](RtcEngineDelegate& d, RtcEngine& e) { d.networkQuality(e, uid, quality, quality); });
        });
    }
}

int JanusRtcEngine::enableLastmileTest()
{
    return perform([&] {
        // An enabled test is left running and still returns Ok.
        if (m_lastmileTimer)
            return RtcError::Ok;
        m_lastmileTimer = Timer::scheduled<JanusRtcEngine>(
            kLastmileInterval, true, weak_from_this(), [](JanusRtcEngine& self, Timer&) {
                // Each timer tick probes the server address once.
                JanusSession::probe(self.m_address, [weak = self.weak_from_this()](std::optional<double> seconds) {
                    auto self = weak.lock();
                    // Probes that finish after disableLastmileTest are dropped because the timer
                    // is gone.
                    if (!self || !self->m_lastmileTimer || self->m_destroyed)
                        return;
                    int quality = NetworkQualityScale::fromProbe(seconds);
                    self->emit([quality](RtcEngineDelegate& d, RtcEngine& e) { d.lastmileQuality(e, quality); });
                });
            });
        return RtcError::Ok;
    });
}

int JanusRtcEngine::disableLastmileTest()
{
    return perform([&] {
        m_lastmileTimer.reset();
        return RtcError::Ok;
    });
}

} // namespace platform
