#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/rtc/RtcEngine.h"
#include "platform/rtc/RtcVideoPicture.h"
#include "platform/rtc/RtcVideoSurfaceSet.h"
#include "platform/rtc/RtcVideoSurfaceSource.h"
#include "platform/rtc/SimulatedMediaService.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The engine of the simulated media service. It keeps what it was asked
// (state() and the call journal calls()) so that tests can check what the
// client did, and turns the service's remote users into the kit's events.
class SimulatedRtcEngine final : public RtcEngine,
                                 public RtcVideoSurfaceSource,
                                 public std::enable_shared_from_this<SimulatedRtcEngine> {
public:
    enum class JoinPhase { Idle, Joining, Joined };

    struct VolumeIndication {
        int intervalMs { 0 };
        int smooth { 0 };
        bool reportVad { false };
    };

    // Everything the engine was told, as it stands.
    struct State {
        int channelProfile { 0 };
        bool videoEnabled { false };
        RtcVideoEncoderConfiguration encoder;
        std::optional<VolumeIndication> volumeIndication;
        JoinPhase phase { JoinPhase::Idle };
        std::string token;
        std::string channel;
        std::uint64_t uid { 0 };
        bool previewing { false };
        int playbackVolume { 100 };
        int recordingVolume { 100 };
        int audioProfile { 0 };
        int audioScenario { 0 };
        bool localAudioMuted { false };
        bool localVideoMuted { false };
        bool localVideoEnabled { true };
        bool allRemoteAudioMuted { false };
        bool allRemoteVideoMuted { false };
        std::set<std::uint64_t> mutedRemoteVideo;
        std::map<std::uint64_t, RtcRemoteVideoStreamType> remoteStreamTypes;
        std::optional<RtcVideoCanvas> localCanvas;
        RtcRenderMode localRenderMode { RtcRenderMode::Hidden };
        RtcVideoMirrorMode localMirrorMode { RtcVideoMirrorMode::Auto };
        std::map<std::uint64_t, RtcVideoCanvas> remoteCanvases;
        std::map<std::uint64_t, RtcRenderMode> remoteRenderModes;
        std::optional<RtcScreenCapture> screenCapture;
        bool lastmileTesting { false };
    };

    SimulatedRtcEngine(std::weak_ptr<SimulatedMediaService> service, std::string appId,
        std::weak_ptr<RtcEngineDelegate> delegate);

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

    // --- inspection
    const State& state() const { return m_state; }
    // One line per operation called, e.g. "muteLocalAudioStream(1)", in call order.
    const std::vector<std::string>& calls() const { return m_calls; }
    const std::string& appId() const { return m_appId; }
    bool isDestroyed() const { return m_destroyed; }
    bool isCapturingCamera() const;
    std::optional<RtcVideoPicture> pictureForView(const View* view) const;
    // The picture's test pattern, laid into the view.
    std::shared_ptr<const std::vector<std::uint32_t>> pixelsForView(const View* view, int width, int height) const override;

    // --- video surfaces: every view bound as a render view holds a surface
    // that draws its picture. Asks them to draw again after a change (from
    // any thread; the views are touched on the main thread only).
    void refreshVideoSurfaces();

    // --- used by the service
    void setDelegate(std::weak_ptr<RtcEngineDelegate> delegate) { m_delegate = std::move(delegate); }
    // Ends everything at once: the engine is destroyed and refuses all calls.
    void shutDown();
    using Event = std::function<void(RtcEngineDelegate&, RtcEngine&)>;
    // Delivers an event about `channel` if this engine is in it now and still
    // is when the event arrives.
    void deliverChannelEvent(const std::string& channel, Event event);
    void deliverRemoteOffline(const std::string& channel, std::uint64_t uid, RtcUserOfflineReason reason);

private:
    using Operation = SimulatedMediaService::Operation;
    // Journals the call, refuses it when destroyed or told to fail, and
    // otherwise applies it.
    int perform(Operation operation, std::string call, const std::function<int()>& apply);
    void schedule(std::function<void(SimulatedRtcEngine&)> task);
    void emit(const Event& event);
    void completeJoin(std::uint64_t generation, const JoinSuccess& success);
    struct FirstFrame {
        std::uint64_t uid { 0 };
        Size size;
    };
    // The remote videos that are received now and were not before; marks
    // them shown, so each first frame is announced once per join.
    std::vector<FirstFrame> takeNewlyReceivedVideo();
    void emitFirstFrames(const std::vector<FirstFrame>& frames);
    void scheduleFirstRemoteFrames();
    enum class Delivery { Now, Later };
    void maybeAnnounceFirstLocalFrame(Delivery delivery = Delivery::Later);
    void reportNetworkQuality();
    void reportAudioVolumes();
    bool isReceivingVideoOf(std::uint64_t uid, bool videoOn) const;
    // The size of `user`'s pictures as this side receives them: the small
    // stream (half the width and height) where asked for, else as sent.
    Size receivedSize(const SimulatedMediaService::RemoteUser& user) const;
    int elapsedSinceJoin() const;
    // Puts a surface into each bound view that has none and takes the
    // surfaces out of views no longer bound.
    void syncVideoSurfaces();

    std::weak_ptr<SimulatedMediaService> m_service;
    std::string m_appId;
    std::weak_ptr<RtcEngineDelegate> m_delegate;
    // Read by the device queries, which may run on a worker thread.
    std::atomic<bool> m_destroyed { false };
    State m_state;
    std::vector<std::string> m_calls;
    std::uint64_t m_joinGeneration { 0 };
    std::int64_t m_joinStartedAt { 0 };
    bool m_localFrameShown { false };
    std::set<std::uint64_t> m_remoteFramesShown;
    std::shared_ptr<Timer> m_qualityTimer;
    std::shared_ptr<Timer> m_volumeTimer;
    std::map<std::uint64_t, double> m_smoothedVolumes;
    std::shared_ptr<Timer> m_lastmileTimer;
    RtcVideoSurfaceSet m_surfaces;
};

} // namespace platform
