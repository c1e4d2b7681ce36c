/*
 * Simulates the kit's engine on top of the service. Every API call goes through perform, which
 * journals the call and returns NotInitialized after shutDown or once the service is gone. It
 * returns a scripted failure if one is set, and otherwise applies the change and redraws the
 * surfaces. Later outcomes (join completion, remote events, first frames, leave completion) are
 * queued with schedule after the service's delay and dropped once the engine is destroyed.
 * m_joinGeneration goes up on every join, leave and shutdown, so tasks from an earlier join are
 * ignored. m_remoteFramesShown makes each remote user announce a first frame once per stay. Bound
 * views draw test-pattern pixels built from pictureForView.
 */
#include "platform/rtc/SimulatedRtcEngine.h"

#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/RtcSettingAnswers.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace platform {

namespace {

// "name(a, b)" for the call journal.
template<typename... Args>
std::string describe(const char* name, const Args&... args)
{
    // The fold writes the separator and then each argument. The separator is empty before the
    // first one, so describe("setDevice", 1, "camera-0") gives "setDevice(1, camera-0)".
    std::ostringstream text;
    text << name << '(';
    const char* separator = "";
    ((text << separator << args, separator = ", "), ...);
    (void)separator;
    text << ')';
    return text.str();
}

// Bools and enums are journaled as integers, so a true mute prints as 1.
int number(auto value) { return static_cast<int>(value); }

// An empty encoder size falls back to kDefaultFrame, 640x480.
Size frameSizeOr(Size size, Size fallback) { return size.isEmpty() ? fallback : size; }

constexpr Size kDefaultFrame { 640, 480 };
constexpr double kQualityInterval = 2.0;
constexpr double kLastmileInterval = 2.0;

} // namespace

SimulatedRtcEngine::SimulatedRtcEngine(
    std::weak_ptr<SimulatedMediaService> service, std::string appId, std::weak_ptr<RtcEngineDelegate> delegate)
    : m_service(std::move(service))
    , m_appId(std::move(appId))
    , m_delegate(std::move(delegate))
{
}

int SimulatedRtcEngine::perform(Operation operation, std::string call, const std::function<int()>& apply)
{
    // The call is journaled before any check, so rejected calls and calls after shutDown appear in
    // the journal too.
    m_calls.push_back(std::move(call));
    auto service = m_service.lock();
    if (m_destroyed || !service)
        return RtcError::NotInitialized;
    // The call observer sees only calls that reached a live service.
    service->noteCall(m_calls.back());
    // A scripted failure returns before apply runs, so the state stays unchanged.
    if (auto failure = service->failureFor(operation))
        return *failure;
    int result = apply();
    // Only successful calls redraw the surfaces.
    if (result == RtcError::Ok)
        refreshVideoSurfaces();
    return result;
}

void SimulatedRtcEngine::schedule(std::function<void(SimulatedRtcEngine&)> task)
{
    auto service = m_service.lock();
    double delay = service ? service->deliveryDelay() : 0;
    // The task holds the engine weakly, so it never keeps the engine alive, and it is skipped once
    // the engine is destroyed.
    dispatchAfter(delay, [weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock(); self && !self->m_destroyed)
            task(*self);
    });
}

void SimulatedRtcEngine::emit(const Event& event)
{
    // With no delegate, the event is dropped.
    if (auto delegate = m_delegate.lock())
        event(*delegate, *this);
}

// --- set-up

int SimulatedRtcEngine::setChannelProfile(int profile)
{
    return perform(Operation::SetChannelProfile, describe("setChannelProfile", profile), [&] {
        m_state.channelProfile = profile;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::enableVideo()
{
    return perform(Operation::EnableVideo, describe("enableVideo"), [&] {
        m_state.videoEnabled = true;
        // Enabling video can complete the conditions for capture, which announces the first local
        // frame after the delay.
        maybeAnnounceFirstLocalFrame();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setVideoEncoderConfiguration(const RtcVideoEncoderConfiguration& c)
{
    auto call = describe("setVideoEncoderConfiguration", c.dimensions.width, c.dimensions.height, c.frameRate,
        c.minFrameRate, c.bitrate, c.minBitrate, c.degradationPreference, c.mirrorMode, c.orientationMode);
    return perform(Operation::SetVideoEncoderConfiguration, call, [&] {
        m_state.encoder = c;
        // The configuration is stored before the answer is computed, so it stays even when the
        // answer is not Ok.
        return RtcSettingAnswers::encoderConfiguration(c);
    });
}

int SimulatedRtcEngine::enableAudioVolumeIndication(int intervalMs, int smooth, bool reportVad)
{
    auto call = describe("enableAudioVolumeIndication", intervalMs, smooth, number(reportVad));
    return perform(Operation::EnableAudioVolumeIndication, call, [&] {
        // An interval of 0 or less turns reports off and skips the range check. A positive
        // interval must be at least kShortestIntervalMs, with smooth between 0 and kMostSmoothing.
        if (intervalMs > 0
            && (intervalMs < RtcVolumeReports::kShortestIntervalMs || smooth < 0 || smooth > RtcVolumeReports::kMostSmoothing))
            return RtcError::InvalidArgument;
        m_state.volumeIndication = VolumeIndication { intervalMs, smooth, reportVad };
        // The old timer and smoothing history go before any new timer starts, so a new interval
        // begins from silence.
        m_volumeTimer.reset();
        m_smoothedVolumes.clear();
        // Milliseconds become seconds: 200 gives a report every 0.2 s.
        if (intervalMs > 0)
            m_volumeTimer = Timer::scheduled<SimulatedRtcEngine>(intervalMs / 1000.0, true, weak_from_this(),
                [](SimulatedRtcEngine& self, Timer&) { self.reportAudioVolumes(); });
        return RtcError::Ok;
    });
}

// Each user in the channel as loud as it speaks, smoothed over the reports
// before; the local user (0) records nothing here, a muted user is silent.
void SimulatedRtcEngine::reportAudioVolumes()
{
    auto service = m_service.lock();
    // Reports stop while not Joined, without stopping the timer.
    if (m_state.phase != JoinPhase::Joined || !service || !m_state.volumeIndication)
        return;
    int smoothing = m_state.volumeIndication->smooth;
    auto smoothed = [&](std::uint64_t uid, int now) {
        auto& volume = m_smoothedVolumes[uid];
        // Each new volume is averaged with the previous ones using weight `smoothing`. With smooth
        // 3, a previous 0 and a user speaking at 100, the first report gives (0*3+100)/4 = 25.
        volume = (volume * smoothing + now) / (smoothing + 1);
        return static_cast<int>(std::lround(volume));
    };
    // The local user is listed first, always at 0.
    std::vector<RtcAudioVolumeInfo> speakers { { 0, smoothed(0, 0) } };
    for (const auto& user : service->remoteUsers(m_state.channel))
        speakers.push_back({ user.uid, smoothed(user.uid, user.audioMuted ? 0 : user.volume) });
    // The total is the loudest single speaker, not a sum.
    int total = 0;
    for (const auto& speaker : speakers)
        total = std::max(total, speaker.volume);
    emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.reportAudioVolumeIndication(e, speakers, total); });
}

// --- channel

int SimulatedRtcEngine::joinChannel(const std::string& token, const std::string& channelId, const std::string&,
    std::uint64_t uid, JoinSuccess success)
{
    // The token stays out of the journal; state() keeps it for tests.
    return perform(Operation::JoinChannel, describe("joinChannel", channelId, uid), [&] {
        // The checks run in this order, so an empty appId wins over a bad channel name.
        if (m_appId.empty())
            return RtcError::InvalidAppId;
        if (channelId.empty() || channelId.size() > 64)
            return RtcError::InvalidChannelName;
        // A second join while Joining or Joined is rejected.
        if (m_state.phase != JoinPhase::Idle)
            return RtcError::JoinChannelRejected;
        auto service = m_service.lock();
        m_state.phase = JoinPhase::Joining;
        m_state.token = token;
        m_state.channel = channelId;
        // A uid of 0 takes the service's next assigned id.
        m_state.uid = uid != 0 ? uid : service->assignUid();
        m_joinStartedAt = RunLoop::main().nowNanos();
        // The new generation lets a leave, or a later join, make this completion a no-op.
        schedule([generation = ++m_joinGeneration, success = std::move(success)](SimulatedRtcEngine& self) {
            self.completeJoin(generation, success);
        });
        return RtcError::Ok;
    });
}

void SimulatedRtcEngine::completeJoin(std::uint64_t generation, const JoinSuccess& success)
{
    // Stale completions, and completions for an engine no longer Joining, do nothing.
    if (generation != m_joinGeneration || m_state.phase != JoinPhase::Joining)
        return;
    // While the service's joinsRefused() holds, the engine reports an error and a quality report,
    // then retries the same generation after kRefusedJoinRetry. It stays Joining until a retry
    // gets through.
    if (auto service = m_service.lock(); service && service->joinsRefused()) {
        emit([](RtcEngineDelegate& d, RtcEngine& e) { d.didOccurError(e, RtcError::JoinChannelRejected); });
        emit([](RtcEngineDelegate& d, RtcEngine& e) { d.networkQuality(e, 0, 6, 6); });
        dispatchAfter(SimulatedMediaService::kRefusedJoinRetry, [weak = weak_from_this(), generation, success] {
            if (auto self = weak.lock(); self && !self->m_destroyed)
                self->completeJoin(generation, success);
        });
        return;
    }
    // Joined is set before the callback, so the callback sees the engine joined.
    m_state.phase = JoinPhase::Joined;
    refreshVideoSurfaces();
    std::string channel = m_state.channel;
    std::uint64_t uid = m_state.uid;
    int elapsed = elapsedSinceJoin();
    // A success callback takes the place of didJoinChannel; both are never sent.
    if (success)
        success(channel, uid, elapsed);
    else
        emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didJoinChannel(e, channel, uid, elapsed); });
    // The completion may have left the channel already.
    if (generation != m_joinGeneration || m_destroyed)
        return;

    // Then each user already in the channel, with the state they are in.
    if (auto service = m_service.lock()) {
        // Users already in the channel are reported right away, each with its join event and then
        // its non-default states.
        for (const auto& user : service->remoteUsers(channel)) {
            emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didJoinedOfUid(e, user.uid, 0); });
            if (user.audioMuted)
                emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didAudioMuted(e, true, user.uid); });
            if (user.videoMuted)
                emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didVideoMuted(e, true, user.uid); });
            if (!user.videoEnabled)
                emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didLocalVideoEnabled(e, false, user.uid); });
        }
    }
    // First frames for those users come now, after their join events, not on a later tick.
    emitFirstFrames(takeNewlyReceivedVideo());
    maybeAnnounceFirstLocalFrame(Delivery::Now);
    // Network quality then repeats every kQualityInterval seconds until leave or shutdown.
    m_qualityTimer = Timer::scheduled<SimulatedRtcEngine>(kQualityInterval, true, weak_from_this(),
        [](SimulatedRtcEngine& self, Timer&) { self.reportNetworkQuality(); });
}

int SimulatedRtcEngine::leaveChannel(std::function<void()> completion)
{
    return perform(Operation::LeaveChannel, describe("leaveChannel"), [&] {
        // Leaving while Joining is allowed, and the generation bump drops the pending completion.
        if (m_state.phase == JoinPhase::Idle)
            return RtcError::LeaveChannelRejected;
        m_state.phase = JoinPhase::Idle;
        ++m_joinGeneration;
        // Cleared so that remote users show first frames again on the next join.
        m_remoteFramesShown.clear();
        m_qualityTimer.reset();
        // A running preview keeps the local frame shown; otherwise the next capture announces it
        // again.
        if (!m_state.previewing)
            m_localFrameShown = false;
        if (completion)
            schedule([completion = std::move(completion)](SimulatedRtcEngine&) { completion(); });
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::elapsedSinceJoin() const
{
    // Nanoseconds become milliseconds, so 1,500,000,000 ns gives 1500.
    return static_cast<int>((RunLoop::main().nowNanos() - m_joinStartedAt) / 1'000'000);
}

void SimulatedRtcEngine::shutDown()
{
    // Journaled directly, because shutDown does not go through perform.
    m_calls.push_back("destroy()");
    m_destroyed = true;
    m_state.phase = JoinPhase::Idle;
    m_state.previewing = false;
    m_state.screenCapture.reset();
    m_state.lastmileTesting = false;
    ++m_joinGeneration;
    m_qualityTimer.reset();
    m_lastmileTimer.reset();
    // Without a delegate, anything emitted from now on goes nowhere.
    m_delegate.reset();
    // The surfaces leave their bound views, which own them.
    m_surfaces.removeAll();
}

void SimulatedRtcEngine::deliverChannelEvent(const std::string& channel, Event event)
{
    // Events for another channel, or while not Joined, are dropped at once.
    if (m_state.phase != JoinPhase::Joined || m_state.channel != channel)
        return;
    // Frames follow from the state right after the change, not from
    // whatever the state is by the time the event arrives.
    auto frames = takeNewlyReceivedVideo();
    // The captured generation drops the event if a leave or new join comes before delivery.
    schedule([generation = m_joinGeneration, event = std::move(event), frames](SimulatedRtcEngine& self) {
        if (self.m_joinGeneration != generation || self.m_state.phase != JoinPhase::Joined)
            return;
        self.emit(event);
        self.emitFirstFrames(frames);
    });
}

void SimulatedRtcEngine::deliverRemoteOffline(const std::string& channel, std::uint64_t uid, RtcUserOfflineReason reason)
{
    // A user who comes back shows a first frame again.
    m_remoteFramesShown.erase(uid);
    // The shown mark was cleared just before, so a user who comes back announces a first frame
    // again.
    deliverChannelEvent(
        channel, [uid, reason](RtcEngineDelegate& d, RtcEngine& e) { d.didOfflineOfUid(e, uid, reason); });
}

// --- audio

int SimulatedRtcEngine::adjustPlaybackSignalVolume(int volume)
{
    return perform(Operation::AdjustPlaybackSignalVolume, describe("adjustPlaybackSignalVolume", volume), [&] {
        // Only 0..400 is accepted; anything else leaves the volume unchanged.
        if (volume < 0 || volume > 400)
            return RtcError::InvalidArgument;
        m_state.playbackVolume = volume;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::adjustRecordingSignalVolume(int volume)
{
    return perform(Operation::AdjustRecordingSignalVolume, describe("adjustRecordingSignalVolume", volume), [&] {
        if (volume < 0 || volume > 400)
            return RtcError::InvalidArgument;
        m_state.recordingVolume = volume;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setAudioProfile(int profile, int scenario)
{
    return perform(Operation::SetAudioProfile, describe("setAudioProfile", profile, scenario), [&] {
        int answer = RtcSettingAnswers::audioProfile(profile, scenario);
        // Only InvalidArgument rejects the profile. Any other answer stores it and is passed back
        // to the caller.
        if (answer == RtcError::InvalidArgument)
            return answer;
        m_state.audioProfile = profile;
        m_state.audioScenario = scenario;
        return answer;
    });
}

int SimulatedRtcEngine::muteLocalAudioStream(bool mute)
{
    return perform(Operation::MuteLocalAudioStream, describe("muteLocalAudioStream", number(mute)), [&] {
        m_state.localAudioMuted = mute;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::muteAllRemoteAudioStreams(bool mute)
{
    return perform(Operation::MuteAllRemoteAudioStreams, describe("muteAllRemoteAudioStreams", number(mute)), [&] {
        m_state.allRemoteAudioMuted = mute;
        return RtcError::Ok;
    });
}

// --- video

int SimulatedRtcEngine::setupLocalVideo(const std::optional<RtcVideoCanvas>& canvas)
{
    // With no canvas, the journal shows a call with no arguments.
    auto call = canvas ? describe("setupLocalVideo", canvas->uid, number(canvas->renderMode)) : describe("setupLocalVideo");
    return perform(Operation::SetupLocalVideo, call, [&] {
        // nullopt clears the local canvas but keeps the last render mode.
        m_state.localCanvas = canvas;
        if (canvas)
            m_state.localRenderMode = canvas->renderMode;
        // A newly bound view gets a surface, and a view that is no longer bound loses its surface.
        syncVideoSurfaces();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setupRemoteVideo(const RtcVideoCanvas& canvas)
{
    auto call = describe("setupRemoteVideo", canvas.uid, number(canvas.renderMode));
    return perform(Operation::SetupRemoteVideo, call, [&] {
        // One canvas per uid; a second call replaces the earlier one and its mode.
        m_state.remoteCanvases[canvas.uid] = canvas;
        m_state.remoteRenderModes[canvas.uid] = canvas.renderMode;
        syncVideoSurfaces();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::startPreview()
{
    return perform(Operation::StartPreview, describe("startPreview"), [&] {
        m_state.previewing = true;
        maybeAnnounceFirstLocalFrame();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::stopPreview()
{
    return perform(Operation::StopPreview, describe("stopPreview"), [&] {
        m_state.previewing = false;
        // While joined, stopping preview keeps the local frame shown, since capture goes on.
        if (m_state.phase == JoinPhase::Idle)
            m_localFrameShown = false;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::muteLocalVideoStream(bool mute)
{
    return perform(Operation::MuteLocalVideoStream, describe("muteLocalVideoStream", number(mute)), [&] {
        m_state.localVideoMuted = mute;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::enableLocalVideo(bool enabled)
{
    return perform(Operation::EnableLocalVideo, describe("enableLocalVideo", number(enabled)), [&] {
        m_state.localVideoEnabled = enabled;
        // Like the kit, a camera switched back on announces its first frame
        // again: the tiles wait for it to go from "loading" to video.
        if (!enabled)
            m_localFrameShown = false;
        // Turning the camera back on announces a first frame again after the delay, if capture is
        // otherwise running.
        maybeAnnounceFirstLocalFrame();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::muteAllRemoteVideoStreams(bool mute)
{
    return perform(Operation::MuteAllRemoteVideoStreams, describe("muteAllRemoteVideoStreams", number(mute)), [&] {
        m_state.allRemoteVideoMuted = mute;
        // Unmuting can make users newly received, which schedules their first frames. Muting adds
        // none and keeps the shown marks.
        scheduleFirstRemoteFrames();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::muteRemoteVideoStream(std::uint64_t uid, bool mute)
{
    return perform(Operation::MuteRemoteVideoStream, describe("muteRemoteVideoStream", uid, number(mute)), [&] {
        if (mute)
            m_state.mutedRemoteVideo.insert(uid);
        else
            m_state.mutedRemoteVideo.erase(uid);
        // As above, only users newly received by this change announce first frames.
        scheduleFirstRemoteFrames();
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setRemoteVideoStream(std::uint64_t uid, RtcRemoteVideoStreamType type)
{
    return perform(Operation::SetRemoteVideoStream, describe("setRemoteVideoStream", uid, number(type)), [&] {
        if (type != RtcRemoteVideoStreamType::High && type != RtcRemoteVideoStreamType::Low)
            return RtcError::InvalidArgument;
        auto service = m_service.lock();
        auto user = service ? service->remoteUser(uid) : std::nullopt;
        // The size is taken before the type changes, so it can be compared with the size after.
        Size before = user ? receivedSize(*user) : Size {};
        m_state.remoteStreamTypes[uid] = type;
        // Pictures already coming in change size with the stream.
        if (user && m_remoteFramesShown.contains(uid) && receivedSize(*user) != before) {
            Size after = receivedSize(*user);
            schedule([generation = m_joinGeneration, uid, after](SimulatedRtcEngine& self) {
                // At delivery the generation and shown mark are checked again, so a leave in
                // between drops it.
                if (self.m_joinGeneration == generation && self.m_remoteFramesShown.contains(uid))
                    self.emit([uid, after](RtcEngineDelegate& d, RtcEngine& e) { d.videoSizeChanged(e, uid, after, 0); });
            });
        }
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setLocalRenderMode(RtcRenderMode mode)
{
    return perform(Operation::SetLocalRenderMode, describe("setLocalRenderMode", number(mode)), [&] {
        m_state.localRenderMode = mode;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setLocalRenderMode(RtcRenderMode mode, RtcVideoMirrorMode mirror)
{
    return perform(Operation::SetLocalRenderMode, describe("setLocalRenderMode", number(mode), number(mirror)), [&] {
        m_state.localRenderMode = mode;
        m_state.localMirrorMode = mirror;
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::setRemoteRenderMode(std::uint64_t uid, RtcRenderMode mode)
{
    return perform(Operation::SetRemoteRenderMode, describe("setRemoteRenderMode", uid, number(mode)), [&] {
        m_state.remoteRenderModes[uid] = mode;
        return RtcError::Ok;
    });
}

// --- devices: these may run on a worker thread, so they touch only the
// service's guarded lists and the atomic destroyed flag.

std::vector<RtcDeviceInfo> SimulatedRtcEngine::enumerateDevices(RtcDeviceType type)
{
    auto service = m_service.lock();
    if (m_destroyed || !service)
        return {};
    service->noteEnumeration(type);
    return service->devices(type);
}

std::optional<RtcDeviceInfo> SimulatedRtcEngine::getDeviceInfo(RtcDeviceType type)
{
    auto service = m_service.lock();
    if (m_destroyed || !service)
        return std::nullopt;
    return service->currentDevice(type);
}

int SimulatedRtcEngine::setDevice(RtcDeviceType type, const std::string& deviceId)
{
    return perform(Operation::SetDevice, describe("setDevice", number(type), deviceId), [&] {
        auto service = m_service.lock();
        // An unlisted device is an invalid argument, and the current device stays the same.
        return service->chooseDevice(type, deviceId) ? RtcError::Ok : RtcError::InvalidArgument;
    });
}

// --- screen capture

int SimulatedRtcEngine::startScreenCaptureByDisplayId(
    std::uint32_t displayId, const Rect& region, const RtcScreenCaptureParameters& parameters)
{
    auto call = describe("startScreenCaptureByDisplayId", displayId, region.x(), region.y(), region.width(),
        region.height(), parameters.frameRate, parameters.dimensions.width, parameters.dimensions.height,
        parameters.bitrate);
    return perform(Operation::StartScreenCapture, call, [&] {
        // An empty or negative region, or a negative rate, is rejected before any state changes.
        if (region.width() <= 0 || region.height() <= 0 || parameters.frameRate < 0 || parameters.bitrate < 0)
            return RtcError::InvalidArgument;
        m_state.screenCapture = RtcScreenCapture { displayId, region, parameters };
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::stopScreenCapture()
{
    return perform(Operation::StopScreenCapture, describe("stopScreenCapture"), [&] {
        m_state.screenCapture.reset();
        return RtcError::Ok;
    });
}

// --- network

int SimulatedRtcEngine::enableLastmileTest()
{
    return perform(Operation::EnableLastmileTest, describe("enableLastmileTest"), [&] {
        // A second enable succeeds without restarting the timer.
        if (m_state.lastmileTesting)
            return RtcError::Ok;
        m_state.lastmileTesting = true;
        m_lastmileTimer = Timer::scheduled<SimulatedRtcEngine>(
            kLastmileInterval, true, weak_from_this(), [](SimulatedRtcEngine& self, Timer&) {
                auto service = self.m_service.lock();
                // The quality is read at each tick, so setLastmileQuality applies from the next
                // report.
                int quality = service ? service->lastmileQuality() : 0;
                self.emit([quality](RtcEngineDelegate& d, RtcEngine& e) { d.lastmileQuality(e, quality); });
            });
        return RtcError::Ok;
    });
}

int SimulatedRtcEngine::disableLastmileTest()
{
    return perform(Operation::DisableLastmileTest, describe("disableLastmileTest"), [&] {
        m_state.lastmileTesting = false;
        m_lastmileTimer.reset();
        return RtcError::Ok;
    });
}

void SimulatedRtcEngine::reportNetworkQuality()
{
    auto service = m_service.lock();
    if (!service || m_state.phase != JoinPhase::Joined)
        return;
    // The local user reports as user 0, as the kit does.
    auto [tx, rx] = service->networkQuality(m_state.uid);
    // The local user's quality is stored under its uid but reported as user 0.
    emit([tx, rx](RtcEngineDelegate& d, RtcEngine& e) { d.networkQuality(e, 0, tx, rx); });
    // Then one report for each remote user in the channel, in joining order.
    for (const auto& user : service->remoteUsers(m_state.channel)) {
        auto [remoteTx, remoteRx] = service->networkQuality(user.uid);
        emit([&, remoteTx, remoteRx](RtcEngineDelegate& d, RtcEngine& e) { d.networkQuality(e, user.uid, remoteTx, remoteRx); });
    }
}

// --- pictures

bool SimulatedRtcEngine::isCapturingCamera() const
{
    auto service = m_service.lock();
    bool running = m_state.previewing || m_state.phase == JoinPhase::Joined;
    // Every condition must hold: a live service, not destroyed, video and local video enabled,
    // previewing or joined, and a current camera.
    return service && !m_destroyed && m_state.videoEnabled && m_state.localVideoEnabled && running
        && service->currentDevice(RtcDeviceType::VideoCapture).has_value();
}

bool SimulatedRtcEngine::isReceivingVideoOf(std::uint64_t uid, bool videoOn) const
{
    // A remote stream is received only while joined, while the user sends, and while it is muted
    // neither globally nor for this uid.
    return m_state.phase == JoinPhase::Joined && videoOn && !m_state.allRemoteVideoMuted
        && !m_state.mutedRemoteVideo.contains(uid);
}

Size SimulatedRtcEngine::receivedSize(const SimulatedMediaService::RemoteUser& user) const
{
    Size size = user.streamSize();
    auto type = m_state.remoteStreamTypes.find(user.uid);
    // A Low stream halves each side with integer division, so 1920x1080 becomes 960x540 and a
    // width of 641 becomes 320.
    if (type != m_state.remoteStreamTypes.end() && type->second == RtcRemoteVideoStreamType::Low)
        size = { size.width / 2, size.height / 2 };
    return size;
}

void SimulatedRtcEngine::maybeAnnounceFirstLocalFrame(Delivery delivery)
{
    // The first local frame is announced once, until something resets m_localFrameShown.
    if (m_localFrameShown || !isCapturingCamera())
        return;
    m_localFrameShown = true;
    // The announced size is the encoder size, or 640x480 when that is empty.
    Size size = frameSizeOr(m_state.encoder.dimensions, kDefaultFrame);
    Event event = [size](RtcEngineDelegate& d, RtcEngine& e) { d.firstLocalVideoFrame(e, size, 0); };
    if (delivery == Delivery::Now)
        emit(event);
    else
        schedule([event](SimulatedRtcEngine& self) { self.emit(event); });
}

std::vector<SimulatedRtcEngine::FirstFrame> SimulatedRtcEngine::takeNewlyReceivedVideo()
{
    std::vector<FirstFrame> frames;
    auto service = m_service.lock();
    if (!service || m_state.phase != JoinPhase::Joined)
        return frames;
    for (const auto& user : service->remoteUsers(m_state.channel)) {
        // Users already announced, or not received now, are skipped.
        if (m_remoteFramesShown.contains(user.uid) || !isReceivingVideoOf(user.uid, user.isSendingVideo()))
            continue;
        // Users are marked as soon as they are taken, so a later call cannot take them again, even
        // before the event goes out.
        m_remoteFramesShown.insert(user.uid);
        frames.push_back({ user.uid, receivedSize(user) });
    }
    return frames;
}

void SimulatedRtcEngine::emitFirstFrames(const std::vector<FirstFrame>& frames)
{
    // Each taken frame becomes one firstRemoteVideoDecoded event, in joining order.
    for (const auto& frame : frames)
        emit([&frame](RtcEngineDelegate& d, RtcEngine& e) { d.firstRemoteVideoDecoded(e, frame.uid, frame.size, 0); });
}

void SimulatedRtcEngine::scheduleFirstRemoteFrames()
{
    auto frames = takeNewlyReceivedVideo();
    // Nothing is scheduled when no user is newly received.
    if (frames.empty())
        return;
    schedule([generation = m_joinGeneration, frames](SimulatedRtcEngine& self) {
        // The frames are dropped after a leave or a new join, even though they were already marked
        // shown.
        if (self.m_joinGeneration == generation)
            self.emitFirstFrames(frames);
    });
}

void SimulatedRtcEngine::syncVideoSurfaces()
{
    std::vector<std::shared_ptr<View>> bound;
    // The local view comes first, then remote views in uid order. Views that are gone are skipped.
    if (m_state.localCanvas)
        if (auto view = m_state.localCanvas->view.lock())
            bound.push_back(view);
    for (const auto& [uid, canvas] : m_state.remoteCanvases)
        if (auto view = canvas.view.lock())
            bound.push_back(view);
    // The engine itself is the source the new surfaces draw from.
    m_surfaces.sync(bound, weak_from_this());
}

void SimulatedRtcEngine::refreshVideoSurfaces()
{
    // Calls from other threads hop to the main queue, where the surfaces live. A destroyed engine
    // is skipped there.
    if (!RunLoop::main().isMainThread()) {
        dispatchMain([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->refreshVideoSurfaces();
        });
        return;
    }
    m_surfaces.refresh();
}

std::shared_ptr<const std::vector<std::uint32_t>> SimulatedRtcEngine::pixelsForView(
    const View* view, int width, int height) const
{
    auto picture = pictureForView(view);
    if (!picture)
        return nullptr;
    // Pixels are rendered fresh for each draw, at the size the surface asks for.
    return std::make_shared<const std::vector<std::uint32_t>>(CameraTestPattern::render(*picture, width, height));
}

std::optional<RtcVideoPicture> SimulatedRtcEngine::pictureForView(const View* view) const
{
    if (!view || m_destroyed)
        return std::nullopt;
    // The local canvas is checked first, so a view bound both as local and as remote shows the
    // camera.
    if (m_state.localCanvas && m_state.localCanvas->view.lock().get() == view) {
        if (!isCapturingCamera())
            return std::nullopt;
        bool mirrored = m_state.localMirrorMode != RtcVideoMirrorMode::Disabled;
        // Before a join assigns a uid, the picture carries the canvas's uid.
        std::uint64_t uid = m_state.uid != 0 ? m_state.uid : m_state.localCanvas->uid;
        return RtcVideoPicture { uid, true, mirrored, m_state.localRenderMode,
            frameSizeOr(m_state.encoder.dimensions, kDefaultFrame) };
    }
    auto service = m_service.lock();
    if (!service)
        return std::nullopt;
    for (const auto& [uid, canvas] : m_state.remoteCanvases) {
        if (canvas.view.lock().get() != view)
            continue;
        auto user = service->remoteUser(uid);
        // The first canvas bound to this view decides: a user who is out of this channel, or not
        // received, shows nothing.
        if (!user || user->channel != m_state.channel || !isReceivingVideoOf(uid, user->isSendingVideo()))
            return std::nullopt;
        Size size = receivedSize(*user);
        auto mode = m_state.remoteRenderModes.find(uid);
        // A mode set by setRemoteRenderMode takes the place of the canvas's own mode. A sharing
        // user is marked as a screen source.
        return RtcVideoPicture { uid, false, false, mode != m_state.remoteRenderModes.end() ? mode->second : canvas.renderMode,
            size, user->sharingScreen ? RtcVideoSource::Screen : RtcVideoSource::Camera };
    }
    return std::nullopt;
}

} // namespace platform
