/*
 * Drives the engine's stay in a channel. joinChannel records the request, and enterRoom builds a
 * JanusVideoRoom with this engine as its listener; the room's callbacks (joined, join failed,
 * participants, feeds, connection lost) move the join phase and raise delegate events. Failures
 * and lost stays go through scheduleRejoin, which tries again after a pause, first asking the
 * access renewal for a fresh address when one is wanted. m_joinGeneration, bumped on each join,
 * leave and shutdown, lets delayed tries and renewal answers see that they are stale. perform and
 * emit both do nothing once shutDown has set m_destroyed.
 */
#include "platform/rtc/janus/JanusRtcEngine.h"

#include "platform/rtc/janus/JanusAccessRefresh.h"

#include "platform/foundation/Log.h"
#include "platform/rtc/RtcSettingAnswers.h"
#include "platform/rtc/janus/JanusVideoRoom.h"
#include "platform/rtc/janus/RetryDelay.h"
#include "platform/rtc/webrtc/WebRtcPublisher.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"

#include <algorithm>
#include <random>

namespace platform {

namespace {

// Ids the engine picks for a user who joins with 0: positive 31-bit
// numbers, which every participant reads alike.
std::uint64_t randomUid()
{
    // One generator per process, seeded once from std::random_device. The distribution's bounds
    // are inclusive, so ids run from 100000 up to the largest positive 31-bit value.
    static std::mt19937_64 generator { std::random_device {}() };
    return std::uniform_int_distribution<std::uint64_t>(100000, 0x7FFFFFFF)(generator);
}

} // namespace

JanusRtcEngine::JanusRtcEngine(SfuAddress address, std::string appId, std::weak_ptr<RtcEngineDelegate> delegate)
    : m_appId(std::move(appId))
    , m_delegate(std::move(delegate))
{
    takeAddress(std::move(address));
}

JanusRtcEngine::~JanusRtcEngine()
{
    if (m_room)
        m_room->leave();
    if (m_publisher)
        m_publisher->close();
}

int JanusRtcEngine::perform(const std::function<int()>& apply)
{
    // After shutDown every call answers NotInitialized without touching any state.
    if (m_destroyed)
        return RtcError::NotInitialized;
    return apply();
}

void JanusRtcEngine::emit(const Event& event)
{
    if (m_destroyed)
        return;
    // The delegate is held weakly; once it is gone, events are dropped.
    if (auto delegate = m_delegate.lock())
        event(*delegate, *this);
}

int JanusRtcEngine::elapsedSinceJoin() const
{
    // Run-loop nanoseconds since joinChannel, in whole milliseconds. Only joinChannel sets
    // m_joinStartedAt, so a rejoin after a lost stay still counts from the first call.
    return static_cast<int>((RunLoop::main().nowNanos() - m_joinStartedAt) / 1'000'000);
}

// --- set-up

int JanusRtcEngine::setChannelProfile(int) { return perform([] { return RtcError::Ok; }); }

int JanusRtcEngine::enableVideo()
{
    return perform([&] {
        // A preview that is already running gets its publisher now rather than at the next join.
        m_videoEnabled = true;
        if (m_previewing)
            ensurePublisher();
        applyLocalMedia();
        return RtcError::Ok;
    });
}

int JanusRtcEngine::setVideoEncoderConfiguration(const RtcVideoEncoderConfiguration& configuration)
{
    // Taken by the next publisher: a running one keeps its size.
    return perform([&] {
        m_encoder = configuration;
        // The configuration is stored before the answer code is worked out, so it is kept whatever
        // RtcSettingAnswers says.
        return RtcSettingAnswers::encoderConfiguration(configuration);
    });
}


// --- channel

int JanusRtcEngine::joinChannel(
    const std::string& token, const std::string& channelId, const std::string&, std::uint64_t uid, JoinSuccess success)
{
    return perform([&] {
        if (m_appId.empty())
            return RtcError::InvalidAppId;
        if (channelId.empty() || channelId.size() > 64)
            return RtcError::InvalidChannelName;
        // A second join while joining or joined is refused, so only one retry loop ever runs per
        // engine.
        if (m_phase != JoinPhase::Idle)
            return RtcError::JoinChannelRejected;
        m_phase = JoinPhase::Joining;
        m_token = token;
        m_channel = channelId;
        // A uid of 0 has the engine pick one, and that pick holds for every rejoin of this join.
        m_uid = uid != 0 ? uid : randomUid();
        m_joinSuccess = std::move(success);
        m_rejoining = false;
        m_failedJoins = 0;
        m_freshAccessWanted = false;
        m_triedFreshAccess = false;
        m_putOutStreak = 0;
        m_joinStartedAt = RunLoop::main().nowNanos();
        // Bumping the generation makes every pending rejoin or renewal callback of an earlier join
        // drop out.
        ++m_joinGeneration;
        enterRoom();
        return RtcError::Ok;
    });
}

void JanusRtcEngine::enterRoom()
{
    // Each try gets a new room. Any earlier one was already reset by scheduleRejoin,
    // roomJoinFailed or connectionLost.
    m_room = std::make_shared<JanusVideoRoom>(m_address, weak_from_this());
    // A publisher offers once (its offer goes out as the room is joined); a
    // stay after that needs a fresh one, a join that failed before keeps it.
    if (m_publisherOffered)
        closePublisher();
    ensurePublisher();
    // A preview's camera learns whose pattern to show.
    applyCamera();
    m_room->publish(m_publisher);
    // The room the lesson service named, or the channel's own on a server it does not keep.
    m_room->join({ m_address.room.empty() ? m_channel : m_address.room, m_token, localState() });
}

void JanusRtcEngine::roomJoined()
{
    m_phase = JoinPhase::Joined;
    // nextPutOutDelay measures against this stay start. m_publisherOffered makes the next
    // enterRoom close this publisher and make a new one.
    m_stayStartedAt = RunLoop::main().nowNanos();
    m_publisherOffered = true;
    syncVideoSurfaces();
    // Copies are taken before the callbacks, because a completion may leave the channel and change
    // the members.
    std::string channel = m_channel;
    std::uint64_t uid = m_uid;
    int elapsed = elapsedSinceJoin();
    std::uint64_t generation = m_joinGeneration;
    if (m_rejoining) {
        emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didRejoinChannel(e, channel, uid, elapsed); });
    } else if (m_joinSuccess) {
        // Called through a copy so the member can be replaced while it runs. Only a first join
        // that is not a rejoin uses the completion instead of didJoinChannel.
        auto success = m_joinSuccess;
        success(channel, uid, elapsed);
    } else {
        emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didJoinChannel(e, channel, uid, elapsed); });
    }
    // The completion may have left the channel already.
    if (generation != m_joinGeneration || m_destroyed)
        return;
    // Repeats every kQualityInterval seconds and holds the engine weakly, so it cannot keep the
    // engine alive.
    m_qualityTimer = Timer::scheduled<JanusRtcEngine>(
        kQualityInterval, true, weak_from_this(), [](JanusRtcEngine& self, Timer&) { self.reportNetworkQuality(); });
    startAccessRefresh();
}

void JanusRtcEngine::roomJoinFailed(const std::string& reason, int errorCode)
{
    // The failed room is dropped in any phase. A failure arriving after a leave or a shutdown ends
    // here.
    m_room.reset();
    if (m_phase != JoinPhase::Joining || m_destroyed)
        return;
    // A refusal, unlike a server that did not answer, may mean that the
    // credential no longer holds (revoked, or the room made anew, or a
    // server that came back without it). A fresh one is asked for at once
    // unless the refused try had just been given one: then the pause grows
    // as for any failure in a row.
    double delay = nextRejoinDelay(errorCode);
    // errorCode 0 means the server did not answer; anything else is a refusal. nextRejoinDelay has
    // already counted this failure even when the pause is then set to 0. kUserIdTaken never skips
    // the pause, because a fresh access would not free the id.
    if (errorCode != 0) {
        m_freshAccessWanted = true;
        if (m_accessRenewal && !m_triedFreshAccess && errorCode != JanusVideoRoom::kUserIdTaken)
            delay = 0;
    }
    Log::write("media engine: joining the channel failed: " + reason + "; trying again in "
        + std::to_string(static_cast<int>(delay * 1000)) + " ms");
    reportJoinFailure();
    scheduleRejoin(delay);
}

void JanusRtcEngine::reportJoinFailure()
{
    emit([](RtcEngineDelegate& d, RtcEngine& e) { d.didOccurError(e, RtcError::JoinChannelRejected); });
    // Reports quality for uid 0 with both directions at kQualityDown.
    emit([](RtcEngineDelegate& d, RtcEngine& e) { d.networkQuality(e, 0, kQualityDown, kQualityDown); });
}

double JanusRtcEngine::nextPutOutDelay()
{
    // Example: put out 70 s into a stay, which is past kSteadyStay, the streak restarts at 1 and
    // retryDelay gets step 0. Put out again 5 s after the next join, the streak is 2 and
    // retryDelay gets step 1.
    double stay = static_cast<double>(RunLoop::main().nowNanos() - m_stayStartedAt) / 1e9;
    if (stay >= kSteadyStay)
        m_putOutStreak = 0;
    ++m_putOutStreak;
    return retryDelay(kRejoinInterval, m_putOutStreak - 1, kLongestPutOutInterval);
}

double JanusRtcEngine::nextRejoinDelay(int errorCode)
{
    ++m_failedJoins;
    // A taken user id is retried at the shortest pause each time, though it still adds to
    // m_failedJoins.
    if (errorCode == JanusVideoRoom::kUserIdTaken)
        return kRejoinInterval;
    return retryDelay(kRejoinInterval, m_failedJoins - 1, kLongestRejoinInterval);
}

void JanusRtcEngine::publishFailed(const std::string& reason)
{
    Log::write("media engine: the local media is not sent: " + reason);
}

void JanusRtcEngine::participantJoined(const JanusParticipantState& state)
{
    Remote remote;
    remote.state = state;
    // Replaces any earlier entry for the uid, which drops its frame and counters.
    m_remotes[state.uid] = remote;
    std::uint64_t uid = state.uid;
    emit([uid](RtcEngineDelegate& d, RtcEngine& e) { d.didJoinedOfUid(e, uid, 0); });
    // Only flags that are on are announced, since off is what the delegate assumes for a new user.
    if (state.audioMuted)
        emit([uid](RtcEngineDelegate& d, RtcEngine& e) { d.didAudioMuted(e, true, uid); });
    if (state.videoMuted)
        emit([uid](RtcEngineDelegate& d, RtcEngine& e) { d.didVideoMuted(e, true, uid); });
    if (state.cameraOff)
        emit([uid](RtcEngineDelegate& d, RtcEngine& e) { d.didLocalVideoEnabled(e, false, uid); });
}

void JanusRtcEngine::participantChanged(const JanusParticipantState& before, const JanusParticipantState& after)
{
    auto remote = m_remotes.find(after.uid);
    // A change for an unknown uid is treated as a join.
    if (remote == m_remotes.end())
        return participantJoined(after);
    remote->second.state = after;
    // A stream that stops sending shows nothing, as its last picture would be stale.
    if (!after.isSendingVideo()) {
        remote->second.frame.reset();
        m_surfaces.refresh();
    }
    std::uint64_t uid = after.uid;
    // Only flags that changed raise events, so a change of sharingScreen alone raises none.
    if (before.audioMuted != after.audioMuted)
        emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didAudioMuted(e, after.audioMuted, uid); });
    if (before.videoMuted != after.videoMuted)
        emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didVideoMuted(e, after.videoMuted, uid); });
    if (before.cameraOff != after.cameraOff)
        emit([&](RtcEngineDelegate& d, RtcEngine& e) { d.didLocalVideoEnabled(e, !after.cameraOff, uid); });
}

void JanusRtcEngine::participantLeft(std::uint64_t uid)
{
    // A uid that is not in the map raises nothing, so a repeated leave is reported only once.
    if (m_remotes.erase(uid) == 0)
        return;
    m_surfaces.refresh();
    emit([uid](RtcEngineDelegate& d, RtcEngine& e) { d.didOfflineOfUid(e, uid, RtcUserOfflineReason::Quit); });
}

void JanusRtcEngine::feedSubscribed(std::uint64_t uid, const std::shared_ptr<WebRtcSubscriber>& subscriber)
{
    // The handler holds the engine weakly, so a subscriber that outlives the engine just drops its
    // frames.
    subscriber->setFrameHandler([weak = weak_from_this(), uid](std::shared_ptr<const VideoFrame> frame) {
        auto self = weak.lock();
        if (!self)
            return;
        // The room watches that each subscription delivers.
        if (self->m_room)
            self->m_room->notePicture(uid);
        self->remoteFrameArrived(uid, std::move(frame));
    });
    // The new subscriber takes the current speaker, remote-audio mute and playback volume at once.
    subscriber->setSpeaker(chosenDevice(RtcDeviceType::AudioPlayout));
    subscriber->setAudioPlayback(!m_allRemoteAudioMuted, m_playbackVolume);
    applyRemoteVideo(uid);
}

void JanusRtcEngine::feedEnded(std::uint64_t uid)
{
    auto remote = m_remotes.find(uid);
    if (remote == m_remotes.end())
        return;
    remote->second.frame.reset();
    m_surfaces.refresh();
}

void JanusRtcEngine::connectionLost(const std::string& reason, StayEnd end)
{
    Log::write("media engine: the stay in the channel ended: " + reason);
    m_room.reset();
    m_qualityTimer.reset();
    stopAccessRefresh();
    // The map is moved out before the events so that delegate callbacks see no remote users.
    // clear() makes sure the moved-from map is empty; each user that was there is reported as
    // Dropped.
    auto remotes = std::move(m_remotes);
    m_remotes.clear();
    m_surfaces.refresh();
    for (const auto& [uid, remote] : remotes)
        emit([uid](RtcEngineDelegate& d, RtcEngine& e) { d.didOfflineOfUid(e, uid, RtcUserOfflineReason::Dropped); });
    // An engine that was left or shut down only drops its users; otherwise it goes back to Joining
    // as a rejoin.
    if (m_phase == JoinPhase::Idle || m_destroyed)
        return;
    m_phase = JoinPhase::Joining;
    m_rejoining = true;
    reportJoinFailure();
    // A stay that ends again before its media went out counts as a failed
    // join, so that a lasting fault is not retried without pause.
    double delay = nextRejoinDelay(0);
    // Being put out asks for a fresh access and takes the longer of the failure pause and the
    // put-out pause.
    if (end == StayEnd::PutOut) {
        m_freshAccessWanted = true;
        delay = std::max(delay, nextPutOutDelay());
    }
    scheduleRejoin(delay);
}

void JanusRtcEngine::published()
{
    // Only media that actually went out resets the failure count.
    m_failedJoins = 0;
}

void JanusRtcEngine::scheduleRejoin(double delay)
{
    m_room.reset();
    // The delayed try runs only if the engine still lives, is not destroyed, and is still Joining
    // in the same generation. A leave or a new join in the meantime cancels it.
    dispatchAfter(delay, [weak = weak_from_this(), generation = m_joinGeneration] {
        auto self = weak.lock();
        if (!self || self->m_destroyed || self->m_joinGeneration != generation || self->m_phase != JoinPhase::Joining)
            return;
        self->tryAgain();
    });
}

void JanusRtcEngine::tryAgain()
{
    // Cleared before each try and set again only by accessRenewed. roomJoinFailed therefore skips
    // the pause only when the refused try went without a fresh access.
    m_triedFreshAccess = false;
    if (!m_freshAccessWanted || !m_accessRenewal)
        return enterRoom();
    Log::write("media engine: asking for a fresh access to the media server");
    m_accessRenewal([weak = weak_from_this(), generation = m_joinGeneration](std::optional<SfuAddress> fresh) {
        auto self = weak.lock();
        if (!self || self->m_destroyed || self->m_joinGeneration != generation || self->m_phase != JoinPhase::Joining)
            return;
        self->accessRenewed(std::move(fresh));
    });
}

void JanusRtcEngine::accessRenewed(std::optional<SfuAddress> fresh)
{
    // Getting no fresh access counts as a failed try and leaves m_freshAccessWanted set, so the
    // next try asks again.
    if (!fresh) {
        double delay = nextRejoinDelay(0);
        Log::write("media engine: no fresh access to the media server; asking again in "
            + std::to_string(static_cast<int>(delay * 1000)) + " ms");
        reportJoinFailure();
        return scheduleRejoin(delay);
    }
    takeAddress(std::move(*fresh));
    m_freshAccessWanted = false;
    m_triedFreshAccess = true;
    enterRoom();
}

void JanusRtcEngine::takeAddress(SfuAddress address)
{
    m_address = std::move(address);
    // expiresIn is in seconds: 3600 puts the end 3.6e12 ns after now. Zero or less means no known
    // end, and so no refresh.
    m_addressEndsAt = m_address.expiresIn > 0 ? RunLoop::main().nowNanos() + m_address.expiresIn * 1'000'000'000 : 0;
}

void JanusRtcEngine::startAccessRefresh()
{
    // With no renewal or no known end, there is nothing to count down.
    if (!m_accessRenewal || m_addressEndsAt == 0)
        return;
    if (!m_accessRefresh)
        m_accessRefresh = std::make_shared<JanusAccessRefresh>(m_accessRenewal, [weak = weak_from_this()](const SfuAddress& fresh) {
            if (auto self = weak.lock(); self && !self->m_destroyed)
                self->adoptRenewedAccess(fresh);
        });
    // One refresh object is kept and restarted with the seconds left until the token ends.
    m_accessRefresh->start(static_cast<double>(m_addressEndsAt - RunLoop::main().nowNanos()) / 1e9);
}

void JanusRtcEngine::stopAccessRefresh()
{
    if (m_accessRefresh)
        m_accessRefresh->stop();
}

void JanusRtcEngine::takeRenewedAccess(const SfuAddress& fresh)
{
    // Any call after shutdown is ignored, as is a fresh address with an empty token.
    if (m_destroyed || fresh.token.empty())
        return;
    adoptRenewedAccess(fresh);
    // The countdown restarts from the new end only while in the room.
    if (m_accessRefresh && m_phase == JoinPhase::Joined)
        startAccessRefresh();
}

void JanusRtcEngine::adoptRenewedAccess(const SfuAddress& fresh)
{
    Log::write("media engine: the access to the media server is renewed; the stay goes on under it");
    // The running session stays where it is: only the token changes.
    std::string url = m_address.url;
    std::string room = m_address.room;
    takeAddress(fresh);
    // The url and room in use are kept, so only the token moves to the fresh access.
    m_address.url = url;
    m_address.room = room;
    if (m_room)
        m_room->useToken(m_address.token);
}

int JanusRtcEngine::leaveChannel(std::function<void()> completion)
{
    return perform([&] {
        // Leaving while idle is refused. Leaving while Joining also cancels the pending try, since
        // endStay bumps the generation.
        if (m_phase == JoinPhase::Idle)
            return RtcError::LeaveChannelRejected;
        endStay();
        if (completion)
            dispatchMain([weak = weak_from_this(), completion = std::move(completion)] {
                if (auto self = weak.lock(); self && !self->m_destroyed)
                    completion();
            });
        return RtcError::Ok;
    });
}

// Back to no channel: the room is left, the remote users forgotten, and the
// camera keeps running only for a preview.
void JanusRtcEngine::endStay()
{
    m_phase = JoinPhase::Idle;
    ++m_joinGeneration;
    m_rejoining = false;
    if (m_room)
        m_room->leave();
    m_room.reset();
    m_remotes.clear();
    m_qualityTimer.reset();
    stopAccessRefresh();
    m_publisherWasConnected = false;
    // The publisher is closed even when a preview goes on; a new one is then made for the preview
    // alone.
    closePublisher();
    if (m_previewing && m_videoEnabled)
        ensurePublisher();
    else
        m_localFrameShown = false;
    m_surfaces.refresh();
}

void JanusRtcEngine::shutDown()
{
    stopAccessRefresh();
    if (m_room)
        m_room->leave();
    m_room.reset();
    closePublisher();
    // Set after the room and publisher are closed, so every later perform or emit call does
    // nothing.
    m_destroyed = true;
    m_phase = JoinPhase::Idle;
    // The bump stops any pending rejoin or renewal callback from acting.
    ++m_joinGeneration;
    m_previewing = false;
    m_screenCapture.reset();
    m_remotes.clear();
    m_qualityTimer.reset();
    m_lastmileTimer.reset();
    m_volumeTimer.reset();
    m_delegate.reset();
    m_surfaces.removeAll();
}

} // namespace platform
