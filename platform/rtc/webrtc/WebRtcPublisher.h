#pragma once

#include "platform/rtc/webrtc/PublisherSettings.h"
#include "platform/rtc/webrtc/TransportStats.h"
#include "platform/rtc/webrtc/VideoFrame.h"
#include "platform/rtc/webrtc/WebRtcCallbacks.h"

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

    // While set, the video track carries grabbed pictures (scaled into the
    // settings' size) at `frameRate` instead of the camera's. The grab runs
    // on the main thread; one that answers nothing sends no picture that time.
    void setScreenSource(std::function<std::optional<VideoFrame>()> grab, int frameRate);
    void clearScreenSource();

    // Off sends nothing on that track (mute, camera off); on resumes.
    void setVideoSending(bool sending);
    void setAudioSending(bool sending);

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
