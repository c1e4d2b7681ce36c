#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/rtc/RtcEngine.h"
#include "platform/rtc/RtcVideoSurfaceSet.h"
#include "platform/rtc/RtcVideoSurfaceSource.h"
#include "platform/rtc/janus/JanusParticipantState.h"
#include "platform/rtc/janus/JanusVideoRoomListener.h"
#include "platform/rtc/janus/ScaledVideoPicture.h"
#include "platform/rtc/janus/SfuAddress.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace platform {

class JanusAccessRefresh;
class JanusVideoRoom;
class WebRtcPublisher;

// The media engine on the networked media server: a channel is a room of
// its video-room plugin (named after the channel, guarded by the channel
// key as its pin), the local camera and microphone go out through one
// WebRTC publisher, every other participant comes in through a subscriber
// of its own, and decoded pictures are drawn into the bound views.
//
// Main thread only, but for the device queries. Events come in the order
// the simulated engine gives them: the join (or its completion block), then
// each user already there with the state they are in, then first frames as
// they decode. A server that goes away, closes the room or puts this user
// out of it ends the stay: every remote user drops, and the engine joins
// again (didRejoinChannel). A join that fails (no server, a refused key, an
// earlier session of the same user still there) is tried again with a
// growing pause until it succeeds or the channel is left; meanwhile each
// failure and each ended stay is reported (didOccurError with
// JoinChannelRejected, and the local network quality "down").
//
// Credentials that say when they end are renewed ahead of it through the
// access renewal while the engine is in the room (JanusAccessRefresh); the
// running session moves to the fresh token without leaving the room.
//
// Whoever hands out the credentials may revoke them (and put the user out
// of the room, as when he proves to be an impostor or a stale session of
// the same user): after being put out, or after a join the server refused,
// the engine asks its access renewal, when it has one, for a fresh address
// and token before the next try. Being put out again soon after each
// return makes the pause grow further, so two programs of one user that
// keep ousting each other do so ever more rarely.
class JanusRtcEngine final : public RtcEngine,
                             public RtcVideoSurfaceSource,
                             public JanusVideoRoomListener,
                             public std::enable_shared_from_this<JanusRtcEngine> {
public:
    enum class JoinPhase { Idle, Joining, Joined };

    static constexpr double kQualityInterval = 2.0;
    static constexpr double kLastmileInterval = 2.0;
    // The pause before joining again, doubled after each failure up to the
    // longest; a user id still held by an earlier session is asked after
    // every shortest pause, as the server frees it within seconds.
    static constexpr double kRejoinInterval = 1.0;
    static constexpr double kLongestRejoinInterval = 4.0;
    // The pause after being put out of the room, doubled for each time in a
    // row up to the longest; a stay of kSteadyStay seconds ends the row.
    static constexpr double kLongestPutOutInterval = 30.0;
    static constexpr double kSteadyStay = 60.0;
    // The kit's network quality code for a link that is down.
    static constexpr int kQualityDown = 6;

    JanusRtcEngine(SfuAddress address, std::string appId, std::weak_ptr<RtcEngineDelegate> delegate);
    ~JanusRtcEngine() override;

    // A renewed token for the same server that came by another road (a lesson
    // access taken again for messaging): the stay, if any, goes on under it,
    // and its own renewal counts down from the new end.
    void takeRenewedAccess(const SfuAddress& fresh);

    // Asks whoever hands out the credentials for fresh ones; `done` (on the
    // main thread) gets the address and token to use from now on, or
    // nothing when none could be had.
    using AccessRenewal = std::function<void(std::function<void(std::optional<SfuAddress>)> done)>;
    void setAccessRenewal(AccessRenewal renewal) { m_accessRenewal = std::move(renewal); }
    const SfuAddress& address() const { return m_address; }

    // --- RtcEngine
    int setChannelProfile(int profile) override;
    int enableVideo() override;
    int setVideoEncoderConfiguration(const RtcVideoEncoderConfiguration& configuration) override;
    int enableAudioVolumeIndication(int intervalMs, int smooth, bool reportVad) override;
    int joinChannel(const std::string& token, const std::string& channelId, const std::string& info, std::uint64_t uid,
        JoinSuccess success) override;
    int leaveChannel(std::function<void()> completion) override;
    int adjustPlaybackSignalVolume(int volume) override;
    int adjustRecordingSignalVolume(int volume) override;
    int setAudioProfile(int profile, int scenario) override;
    int muteLocalAudioStream(bool mute) override;
    int muteAllRemoteAudioStreams(bool mute) override;
    int setupLocalVideo(const std::optional<RtcVideoCanvas>& canvas) override;
    int setupRemoteVideo(const RtcVideoCanvas& canvas) override;
    int startPreview() override;
    int stopPreview() override;
    int muteLocalVideoStream(bool mute) override;
    int enableLocalVideo(bool enabled) override;
    int muteAllRemoteVideoStreams(bool mute) override;
    int muteRemoteVideoStream(std::uint64_t uid, bool mute) override;
    int setRemoteVideoStream(std::uint64_t uid, RtcRemoteVideoStreamType type) override;
    int setLocalRenderMode(RtcRenderMode mode) override;
    int setLocalRenderMode(RtcRenderMode mode, RtcVideoMirrorMode mirror) override;
    int setRemoteRenderMode(std::uint64_t uid, RtcRenderMode mode) override;
    std::vector<RtcDeviceInfo> enumerateDevices(RtcDeviceType type) override;
    std::optional<RtcDeviceInfo> getDeviceInfo(RtcDeviceType type) override;
    int setDevice(RtcDeviceType type, const std::string& deviceId) override;
    int startScreenCaptureByDisplayId(
        std::uint32_t displayId, const Rect& region, const RtcScreenCaptureParameters& parameters) override;
    int stopScreenCapture() override;
    int enableLastmileTest() override;
    int disableLastmileTest() override;

    // --- RtcVideoSurfaceSource
    std::shared_ptr<const std::vector<std::uint32_t>> pixelsForView(const View* view, int width, int height) const override;

    // --- backend and tests
    void setDelegate(std::weak_ptr<RtcEngineDelegate> delegate) { m_delegate = std::move(delegate); }
    // Ends everything at once: the engine is destroyed and refuses all calls.
    void shutDown();
    bool isDestroyed() const { return m_destroyed; }
    JoinPhase joinPhase() const { return m_phase; }
    std::uint64_t localUid() const { return m_uid; }
    // Whether the local camera device is open (capturing), not only sending.
    bool isCameraOpen() const;
    // Remote pictures decoded for `uid` since the join (muted ones too).
    std::size_t framesDecoded(std::uint64_t uid) const;
    // Whether `uid`'s video is wanted here now: sending, and neither muted
    // nor paged off on this side.
    bool isRemoteVideoWanted(std::uint64_t uid) const { return isShowingRemote(uid); }

    // --- measuring
    // Publishers made from now on draw their capture time into the camera
    // picture (FrameTimeStamp), so that receivers can tell its delay.
    void setStampCaptureTime(bool stamp) { m_stampCaptureTime = stamp; }
    // Sees every remote picture as it arrives on the main thread, shown or not.
    using RemoteFrameObserver = std::function<void(std::uint64_t uid, const VideoFrame& frame)>;
    void setRemoteFrameObserver(RemoteFrameObserver observer) { m_remoteFrameObserver = std::move(observer); }
    // Off, a muted or paged-off remote video is only hidden, still received
    // and decoded (to measure what stopping it saves); on by default.
    void setStopsHiddenRemoteVideo(bool stops);

private:
    // --- JanusVideoRoomListener
    void roomJoined() override;
    void roomJoinFailed(const std::string& reason, int errorCode) override;
    void publishFailed(const std::string& reason) override;
    void published() override;
    void participantJoined(const JanusParticipantState& state) override;
    void participantChanged(const JanusParticipantState& before, const JanusParticipantState& after) override;
    void participantLeft(std::uint64_t uid) override;
    void feedSubscribed(std::uint64_t uid, const std::shared_ptr<WebRtcSubscriber>& subscriber) override;
    void feedEnded(std::uint64_t uid) override;
    void connectionLost(const std::string& reason, StayEnd end) override;

    struct Remote {
        JanusParticipantState state;
        std::shared_ptr<const VideoFrame> frame;
        Size shownSize;
        bool firstFrameShown { false };
        std::size_t framesDecoded { 0 };
        bool wasConnected { false };
    };

    using Event = std::function<void(RtcEngineDelegate&, RtcEngine&)>;
    void emit(const Event& event);
    // Refuses when destroyed, otherwise applies the operation.
    int perform(const std::function<int()>& apply);
    void enterRoom();
    void endStay();
    void scheduleRejoin(double delay);
    // The next try: with a fresh access first when one is wanted.
    void tryAgain();
    void accessRenewed(std::optional<SfuAddress> fresh);
    // Takes `address` for the next joins and notes when its token ends.
    void takeAddress(SfuAddress address);
    // Counts down the token in use while in the room, and moves the stay to a renewed one.
    void startAccessRefresh();
    void stopAccessRefresh();
    void adoptRenewedAccess(const SfuAddress& fresh);
    // Reports a try that failed: the error, and the local link as down.
    void reportJoinFailure();
    // The pause after being put out once more.
    double nextPutOutDelay();
    // The pause before the next try after one more failure.
    double nextRejoinDelay(int errorCode);
    void ensurePublisher();
    void closePublisher();
    void applyLocalMedia();
    void applyScreenSource();
    void applyRemoteAudio();
    void applyRemoteVideo(std::uint64_t uid);
    JanusParticipantState localState() const;
    bool isCapturingCamera() const;
    bool wantsCamera() const;
    void applyCamera();
    // Main thread: the chosen devices reach the running media.
    void applyDevices();
    // The id chosen for `type`, empty while none was chosen. Any thread.
    std::string chosenDevice(RtcDeviceType type) const;
    bool isShowingRemote(std::uint64_t uid) const;
    void localFrameArrived(std::shared_ptr<const VideoFrame> frame);
    void remoteFrameArrived(std::uint64_t uid, std::shared_ptr<const VideoFrame> frame);
    void reportNetworkQuality();
    void reportAudioVolumes();
    void syncVideoSurfaces();
    int elapsedSinceJoin() const;

    SfuAddress m_address;
    std::string m_appId;
    std::weak_ptr<RtcEngineDelegate> m_delegate;
    // Read by the device queries, which may run on a worker thread.
    std::atomic<bool> m_destroyed { false };
    mutable std::mutex m_deviceMutex;
    std::map<RtcDeviceType, std::string> m_chosenDevices;

    bool m_videoEnabled { false };
    RtcVideoEncoderConfiguration m_encoder;
    int m_playbackVolume { 100 };
    int m_recordingVolume { 100 };
    int m_audioProfile { 0 };
    bool m_localAudioMuted { false };
    bool m_localVideoMuted { false };
    bool m_localVideoEnabled { true };
    bool m_allRemoteAudioMuted { false };
    bool m_allRemoteVideoMuted { false };
    std::set<std::uint64_t> m_mutedRemoteVideo;
    // The users whose small stream is asked for (the large one otherwise).
    std::set<std::uint64_t> m_lowStreamUsers;
    bool m_previewing { false };
    std::optional<RtcVideoCanvas> m_localCanvas;
    RtcRenderMode m_localRenderMode { RtcRenderMode::Hidden };
    RtcVideoMirrorMode m_localMirrorMode { RtcVideoMirrorMode::Auto };
    std::map<std::uint64_t, RtcVideoCanvas> m_remoteCanvases;
    std::map<std::uint64_t, RtcRenderMode> m_remoteRenderModes;
    std::optional<RtcScreenCapture> m_screenCapture;

    JoinPhase m_phase { JoinPhase::Idle };
    std::string m_token;
    std::string m_channel;
    std::uint64_t m_uid { 0 };
    JoinSuccess m_joinSuccess;
    bool m_rejoining { false };
    // Failed tries since the local media last went out.
    int m_failedJoins { 0 };
    AccessRenewal m_accessRenewal;
    // The next try takes a fresh access first.
    bool m_freshAccessWanted { false };
    // When the token in use ends (run-loop nanoseconds); 0 when not said.
    std::int64_t m_addressEndsAt { 0 };
    std::shared_ptr<JanusAccessRefresh> m_accessRefresh;
    // The try under way took a fresh access.
    bool m_triedFreshAccess { false };
    // Times put out in a row, and when the latest stay began.
    int m_putOutStreak { 0 };
    std::int64_t m_stayStartedAt { 0 };
    std::int64_t m_joinStartedAt { 0 };
    std::uint64_t m_joinGeneration { 0 };
    std::shared_ptr<JanusVideoRoom> m_room;
    std::map<std::uint64_t, Remote> m_remotes;

    bool m_stampCaptureTime { false };
    bool m_stopsHiddenRemoteVideo { true };
    RemoteFrameObserver m_remoteFrameObserver;
    std::shared_ptr<WebRtcPublisher> m_publisher;
    bool m_publisherOffered { false };
    std::shared_ptr<const VideoFrame> m_localFrame;
    bool m_localFrameShown { false };
    // Each bound view's picture at its size, laid out once per frame rather
    // than on every draw; kept for the views bound now only.
    mutable std::map<const View*, ScaledVideoPicture> m_scaledPictures;
    bool m_publisherWasConnected { false };
    int m_worstReceiveQuality { 0 };

    std::shared_ptr<Timer> m_qualityTimer;
    std::shared_ptr<Timer> m_lastmileTimer;
    std::shared_ptr<Timer> m_volumeTimer;
    int m_volumeSmoothing { 0 };
    std::map<std::uint64_t, double> m_smoothedVolumes;
    RtcVideoSurfaceSet m_surfaces;
};

} // namespace platform
