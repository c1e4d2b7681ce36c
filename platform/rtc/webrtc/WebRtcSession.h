#pragma once

#include "platform/audio/AudioTypes.h"
#include "platform/rtc/webrtc/IncomingVideoSteps.h"
#include "platform/rtc/webrtc/VideoFrame.h"
#include "platform/rtc/webrtc/WebRtcCounters.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// The GStreamer side of one peer: a pipeline built from a launch
// description holding a webrtcbin named "webrtc", its negotiation (complete
// SDP, no trickling), its statistics and the few element operations the
// peers need, by element name. Used by WebRtcPublisher and WebRtcSubscriber
// only; no GStreamer type shows here. Completions run on the GLib loop
// thread (GstMainLoopThread); owners hand them to the main thread.
class WebRtcSession : public std::enable_shared_from_this<WebRtcSession> {
public:
    using SdpResult = std::function<void(std::optional<std::string> sdp, std::string error)>;
    using ErrorResult = std::function<void(std::optional<std::string> error)>;
    // Called on a streaming thread with each picture an appsink takes.
    using FrameSink = std::function<void(std::shared_ptr<const VideoFrame>)>;
    using PropertyValue = std::variant<bool, double, int, std::string>;

    enum class Direction { SendOnly, ReceiveOnly };

    // Null and `error` set when the media framework or an element is missing
    // or the description does not build.
    static std::shared_ptr<WebRtcSession> create(
        const std::string& description, Direction direction, std::string& error);
    ~WebRtcSession();
    WebRtcSession(const WebRtcSession&) = delete;
    WebRtcSession& operator=(const WebRtcSession&) = delete;

    // --- incoming media (receive-only peers), set before negotiating
    // Launch descriptions of the branch each incoming stream gets: its
    // first element takes the RTP stream. A stream of another kind, a
    // second one of a kind, or a smaller one of a simulcast group in the
    // offer, goes to a fakesink.
    void setIncomingBranches(std::string video, std::string audio);

    // --- elements by name (any thread)
    // Hands each picture of the appsink `name` (BGRx or BGRA) to `sink`, also for
    // an appsink of an incoming branch made later. Set once, before start().
    void setFrameSink(const std::string& name, FrameSink sink);
    // Sets a property now and on an element of that name made later (an
    // empty text sets none, the element's default).
    void setProperty(const std::string& element, const std::string& property, PropertyValue value);
    // Whether every device set on the sound element `element` so far has
    // been carried out or given up (a move the sound server refused, or a
    // stream that never opened): nothing about it changes after that until
    // the next device is set.
    bool soundDeviceSettled(const std::string& element) const;
    // The loudness the "level" element `element` last reported, in dB
    // below full scale (0 the loudest); nothing before its first report.
    std::optional<double> level(const std::string& element) const;
    // How far the incoming video stream got so far (all zero before it comes).
    IncomingVideoSteps incomingVideoSteps() const;
    // Pushes one picture into the appsrc `name`, as BGRx at `frameRate`.
    void pushFrame(const std::string& name, std::shared_ptr<const VideoFrame> frame, int frameRate);

    // --- negotiation (completions on the loop thread)
    void start();
    void createOffer(SdpResult done);
    void acceptOffer(const std::string& offer, SdpResult done);
    void setAnswer(const std::string& answer, ErrorResult done);
    void requestCounters(std::function<void(WebRtcCounters)> done);
    // A pipeline failure (an element stopped with an error), once.
    void setFailureHandler(std::function<void(std::string)> handler);
    // Each change of the connection's state, as "ice STATE, peer STATE"
    // (ICE checks, then the peer connection with its DTLS handshake), and
    // whether the peer connection failed.
    void setConnectionStateHandler(std::function<void(std::string state, bool failed)> handler);

    // Stops the pipeline on the loop thread; completions still pending are
    // dropped. Safe to call twice.
    void close();

    struct Media;

private:
    WebRtcSession();
    // Loop thread: drops every completion still pending and sets the
    // pipeline to NULL.
    void closeOnLoop();
    // Loop thread: records the first failure and tells whoever waits.
    void fail(std::string error);
    // Streaming thread: gives a new incoming stream (a GstPad) its branch.
    void linkIncoming(void* pad);
    // Loop thread: keeps what a "level" element reported (a GstMessage).
    void noteLevel(void* message);
    // Loop thread: tells the connection state handler the state now.
    void reportConnectionState();
    // Loop thread: gives the sound element `element` the device last set,
    // once it can take it (at once, or when its stream has opened).
    void applySoundDevice(const std::string& element);
    // Loop thread: what came of moving the stream of `element` to `device`
    // (the one chosen, `wanted`, or the default's name for none).
    void soundDeviceMoveEnded(const std::string& element, const std::string& wanted, const std::string& device, StreamMove move);
    // Any thread: records `device` as applied to `element` (or, with
    // `applied` false, given up) and, unless another has been set since,
    // the element as settled; false when another has.
    bool settleSoundDevice(const std::string& element, const std::string& device, bool applied);

    std::unique_ptr<Media> m_media;
};

} // namespace platform
