#pragma once

#include "platform/rtc/webrtc/IncomingVideoSteps.h"
#include "platform/rtc/webrtc/TransportStats.h"
#include "platform/rtc/webrtc/WebRtcCallbacks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// A receive-only peer: takes a remote offer (opus audio and VP8 video, either
// may be missing), answers it, decodes the video into frames and plays the
// audio (on the sound server when the program uses one, otherwise nowhere).
// Every callback arrives on the main thread, never after close().
class WebRtcSubscriber {
public:
    static std::shared_ptr<WebRtcSubscriber> create();
    ~WebRtcSubscriber();
    WebRtcSubscriber(const WebRtcSubscriber&) = delete;
    WebRtcSubscriber& operator=(const WebRtcSubscriber&) = delete;

    // A complete answer: waits until ICE gathering ends, nothing trickles.
    // A later offer renegotiates the same connection (streams it adds get
    // the same treatment; a second video or audio stream is not played).
    void acceptOffer(const std::string& offerSdp, SdpDone answer);

    // Each decoded video frame.
    void setFrameHandler(FrameHandler handler);

    // Volume 0..400, where 100 leaves the sound as sent.
    void setAudioPlayback(bool enabled, int volume);
    // How loud the sound received is now (before the playback volume), 0..255.
    int audioVolume() const;
    // The speaker played on (a SoundDeviceList id), switched while playing.
    void setSpeaker(const std::string& deviceId);

    void requestStats(std::function<void(TransportStats)> done);
    // The packets received so far, without touching what requestStats measures.
    void requestPacketsReceived(std::function<void(std::int64_t packets)> done);
    // How far the video got, from packets to pictures taken on the main thread.
    IncomingVideoSteps videoSteps() const;
    // Each change of the connection's state (see WebRtcSession), and
    // whether the connection failed.
    void setConnectionStateHandler(std::function<void(std::string state, bool failed)> handler);

    // Stops the media and drops every callback still to come. Safe to call twice.
    void close();

    struct State;

private:
    WebRtcSubscriber() = default;
    std::shared_ptr<State> m_state;
};

} // namespace platform
