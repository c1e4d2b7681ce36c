#pragma once

#include "platform/rtc/RtcEngineDelegate.h"
#include "platform/rtc/RtcTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The media engine: one per process, made through the current backend
// (RtcBackend). Operations return 0 or a negative RtcError code; completions
// and events arrive on the main thread. After destroy() the old engine
// refuses everything with RtcError::NotInitialized and the next
// sharedEngine() makes a new one.
class RtcEngine {
public:
    using JoinSuccess = std::function<void(const std::string& channel, std::uint64_t uid, int elapsed)>;

    // The engine in use, made on first call; a later call hands out the same
    // engine with `delegate` as its delegate.
    static std::shared_ptr<RtcEngine> sharedEngine(const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate);
    static void destroy();
    static std::string sdkVersion();

    virtual ~RtcEngine() = default;

    // --- set-up
    virtual int setChannelProfile(int profile) = 0;
    virtual int enableVideo() = 0;
    virtual int setVideoEncoderConfiguration(const RtcVideoEncoderConfiguration& configuration) = 0;
    virtual int enableAudioVolumeIndication(int intervalMs, int smooth, bool reportVad) = 0;

    // --- channel
    // `success` (if given) replaces the didJoinChannel event.
    virtual int joinChannel(const std::string& token, const std::string& channelId, const std::string& info,
        std::uint64_t uid, JoinSuccess success)
        = 0;
    virtual int leaveChannel(std::function<void()> completion) = 0;

    // --- audio
    virtual int adjustPlaybackSignalVolume(int volume) = 0;
    virtual int adjustRecordingSignalVolume(int volume) = 0;
    virtual int setAudioProfile(int profile, int scenario) = 0;
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;

    // --- video
    // No canvas detaches the local video.
    virtual int setupLocalVideo(const std::optional<RtcVideoCanvas>& canvas) = 0;
    virtual int setupRemoteVideo(const RtcVideoCanvas& canvas) = 0;
    virtual int startPreview() = 0;
    virtual int stopPreview() = 0;
    virtual int muteLocalVideoStream(bool mute) = 0;
    virtual int enableLocalVideo(bool enabled) = 0;
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    virtual int muteRemoteVideoStream(std::uint64_t uid, bool mute) = 0;
    virtual int setRemoteVideoStream(std::uint64_t uid, RtcRemoteVideoStreamType type) = 0;
    virtual int setLocalRenderMode(RtcRenderMode mode) = 0;
    virtual int setLocalRenderMode(RtcRenderMode mode, RtcVideoMirrorMode mirror) = 0;
    virtual int setRemoteRenderMode(std::uint64_t uid, RtcRenderMode mode) = 0;

    // --- devices (may be called from any thread)
    virtual std::vector<RtcDeviceInfo> enumerateDevices(RtcDeviceType type) = 0;
    virtual std::optional<RtcDeviceInfo> getDeviceInfo(RtcDeviceType type) = 0;
    virtual int setDevice(RtcDeviceType type, const std::string& deviceId) = 0;

    // --- screen capture
    virtual int startScreenCaptureByDisplayId(
        std::uint32_t displayId, const Rect& region, const RtcScreenCaptureParameters& parameters)
        = 0;
    virtual int stopScreenCapture() = 0;

    // --- network probe: lastmileQuality events until disabled
    virtual int enableLastmileTest() = 0;
    virtual int disableLastmileTest() = 0;
};

} // namespace platform
