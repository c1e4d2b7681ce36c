#pragma once

#include "platform/rtc/webrtc/PublisherSettings.h"
#include "platform/rtc/webrtc/TransportStats.h"
#include "platform/rtc/webrtc/VideoFrame.h"
#include "platform/rtc/webrtc/WebRtcCallbacks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A send-only peer: one opus audio track (the microphone, or silence without
// a sound server) and one VP8 video track (the camera, the test pattern
// without a camera device, or a screen source while one is set). The offer
// and answer go through whoever signals; this peer only makes and takes SDP.
// Every callback arrives on the main thread, never after close().
class WebRtcPublisher {
public:
    static std::shared_ptr<WebRtcPublisher> create(const PublisherSettings& settings);
    ~WebRtcPublisher();
    WebRtcPublisher(const WebRtcPublisher&) = delete;
    WebRtcPublisher& operator=(const WebRtcPublisher&) = delete;

    // A complete offer: waits until ICE gathering ends, nothing trickles.
    void createOffer(SdpDone done);
    void setAnswer(const std::string& sdp, std::function<void(std::optional<std::string> error)> done);

    // While set, the video track carries grabbed pictures (at the size the
    // grab answers) at `frameRate` and `bitrateKbps` instead of the camera's.
    // The grab runs on the main thread; one that answers nothing sends no
    // picture that time.
    void setScreenSource(std::function<std::optional<VideoFrame>()> grab, int frameRate, int bitrateKbps);
    void clearScreenSource();

    // Off sends nothing on that track (mute, camera off); on resumes.
    void setVideoSending(bool sending);
    void setAudioSending(bool sending);

    // What the camera does: closed while `capturing` is off (the device is
    // released, nothing is captured), otherwise open on `deviceId` (a
    // VideoCaptureDevices id; empty for the first camera) showing `uid`'s
    // test pattern when it is one; reopened when the device or user changes.
    void setCamera(bool capturing, const std::string& deviceId, std::uint64_t uid);
    bool isCameraOpen() const;

    // The microphone recorded (a SoundDeviceList id), switched while running.
    void setMicrophone(const std::string& deviceId);
    // How loud the microphone is now (after the recording volume), 0..255.
    int audioVolume() const;
    // The microphone's encoding bitrate, changed while running.
    void setAudioBitrate(int kbps);
    // 0..400, where 100 sends the microphone as it records.
    void setRecordingVolume(int volume);

    // The local preview: each picture the camera captures.
    void setLocalFrameHandler(FrameHandler handler);

    void requestStats(std::function<void(TransportStats)> done);

    // Stops the media and drops every callback still to come. Safe to call twice.
    void close();

    struct State;

private:
    WebRtcPublisher() = default;
    std::shared_ptr<State> m_state;
};

} // namespace platform
