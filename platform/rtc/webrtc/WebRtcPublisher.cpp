/*
 * Builds and drives a send-only webrtcbin pipeline: one video branch encoded twice as VP8, at full
 * size and small, funnelled onto one track, plus an opus microphone branch, with all SSRCs chosen
 * before the offer. State holds everything and is reached from callbacks only through weak
 * pointers, so a callback that runs after the publisher is gone does nothing; most public methods
 * first check `closed` and the session. Pictures arrive from the camera's thread through
 * cameraFrame, or from a timer on the GStreamer loop thread that queues grabScreen on the main
 * thread. Session replies are moved to the main thread with dispatchMain before a caller's
 * callback runs.
 */
#include "platform/rtc/webrtc/WebRtcPublisher.h"

#include "platform/audio/AudioSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtc/webrtc/CameraCapture.h"
#include "platform/rtc/webrtc/FrameMailbox.h"
#include "platform/rtc/webrtc/FrameTimeStamp.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"
#include "platform/rtc/webrtc/SoundDeviceList.h"
#include "platform/rtc/webrtc/SmallVideoStream.h"
#include "platform/rtc/webrtc/SoundLevel.h"
#include "platform/rtc/webrtc/TransportMeter.h"
#include "platform/rtc/webrtc/WebRtcSession.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace platform {

// The SSRCs a publisher announces and sends from.
struct PublisherSsrcs {
    std::uint32_t video { 0 };
    std::uint32_t lowVideo { 0 };
    std::uint32_t audio { 0 };
};

namespace {

constexpr int kVideoPayload = 96;
constexpr int kAudioPayload = 111;
// The flip element's directions used here (its older "method" is ignored).
constexpr int kNoFlip = 0;
constexpr int kHorizontalFlip = 4;

PublisherSsrcs makeSsrcs()
{
    PublisherSsrcs ssrcs;
    // OR-ing in 1 makes the video SSRC odd, so adding 2 and 4 keeps it odd and the later ORs
    // change nothing: 0x1234 gives 0x1235, 0x1237 and 0x1239. Even when the sum wraps (0xFFFFFFFF
    // gives 1 and 3), the three values stay distinct.
    ssrcs.video = std::random_device {}() | 1u;
    ssrcs.lowVideo = (ssrcs.video + 2) | 1u;
    ssrcs.audio = (ssrcs.video + 4) | 1u;
    return ssrcs;
}

// Realtime VP8: the fastest deadline, no look-ahead, constant bitrate,
// a key frame at least every two seconds so a late receiver starts soon.
// One encoder thread: its threads wait for each other by spinning, so on
// cores busy with the other participants' decoders a second thread burned
// a whole core and held frames back by a tenth of a second.
std::string videoEncoding(const std::string& name, int bitrate, int frameRate, int dropFrameThreshold, std::uint32_t ssrc)
{
    // keyframe-max-dist is counted in frames, so frameRate * 2 is two seconds (60 at 30 fps). The
    // drop-frame threshold is held to 0..100.
    return "vp8enc name=" + name
        + " deadline=1 cpu-used=8 end-usage=cbr lag-in-frames=0 threads=1 error-resilient=partitions target-bitrate="
        + std::to_string(bitrate) + " keyframe-max-dist=" + std::to_string(frameRate * 2)
        + " dropframe-threshold=" + std::to_string(std::clamp(dropFrameThreshold, 0, 100))
        + " ! rtpvp8pay pt=" + std::to_string(kVideoPayload) + " ssrc=" + std::to_string(ssrc)
        + " mtu=1200 picture-id-mode=15-bit "
          "! application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload="
        + std::to_string(kVideoPayload) + ",ssrc=(uint)" + std::to_string(ssrc);
}

std::string publisherPipeline(const PublisherSettings& settings, const PublisherSsrcs& ssrcs, bool soundServer)
{
    // The frame rate is held to 1..60, and the bitrate has a floor of 50 kbps before it is
    // converted to bits per second: 800 becomes 800000, while 0 or a negative value becomes 50000.
    int frameRate = std::clamp(settings.frameRate, 1, 60);
    int bitrate = std::max(50, settings.bitrateKbps) * 1000;
    Size low = lowStreamSize(settings.dimensions);
    // The cast truncates, so a low-stream width of 320.7 is written as "320".
    auto whole = [](double length) { return std::to_string(static_cast<int>(length)); };
    // The offer is made before the first frame, so webrtcbin cannot learn the
    // stream's SSRC from the payloader; a media server drops packets of an
    // SSRC the offer did not announce. Fixed ones, in the caps, are announced.
    // The pictures pushed decide the size: the camera's at the settings'
    // size, a shared screen's at its own. Each is sent twice, as it is and
    // at half its width and height (the small stream a receiver may ask
    // for instead), both on the one video track.
    std::string video = "appsrc name=video is-live=true do-timestamp=true format=time max-buffers=2 leaky-type=downstream "
                        "! videoconvert ! videoflip name=videoMirror video-direction="
        + std::string(settings.mirrored ? "horiz" : "identity")
        + " ! video/x-raw,format=I420,pixel-aspect-ratio=1/1 ! tee name=videoCopies "
          "videoCopies. ! queue max-size-buffers=2 ! "
        + videoEncoding("videoEncoder", bitrate, frameRate, settings.dropFrameThreshold, ssrcs.video)
        + " ! videoStreams. videoCopies. ! queue max-size-buffers=2 ! videoscale name=lowVideoScale ! video/x-raw,width="
        + whole(low.width) + ",height=" + whole(low.height) + ",pixel-aspect-ratio=1/1 ! "
        + videoEncoding("lowVideoEncoder", lowStreamBitrate(bitrate), frameRate, settings.dropFrameThreshold, ssrcs.lowVideo)
        + " ! videoStreams. rtpfunnel name=videoStreams "
          "! application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload="
        + std::to_string(kVideoPayload) + " ! webrtc. ";
    // Without a sound server the audio branch runs on generated silence, so the pipeline still has
    // an audio branch and the offer still has an audio track.
    std::string microphone = soundServer ? "pulsesrc name=microphone" : "audiotestsrc wave=silence is-live=true";
    // Likewise the audio SSRC, and the caps are complete (opus is always
    // announced with two channels), as the offer may be made before any
    // sound has passed. A muted microphone still lets its caps through.
    std::string audio = microphone
        + " ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 "
          "! volume name=recordingVolume ! level name=audioLevel interval=100000000 "
          "! valve name=audioValve drop=false drop-mode=forward-sticky-events ! opusenc name=audioEncoder bitrate="
        + std::to_string(std::clamp(settings.audioBitrateKbps, 6, 510) * 1000) + " ! rtpopuspay pt="
        + std::to_string(kAudioPayload) + " ssrc=" + std::to_string(ssrcs.audio)
        + " ! application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload="
        + std::to_string(kAudioPayload) + ",ssrc=(uint)" + std::to_string(ssrcs.audio) + " ! webrtc. ";
    // Both branches end in "! webrtc.", which links them to this webrtcbin by its name.
    return "webrtcbin name=webrtc " + video + audio;
}

} // namespace

// Shared with the camera's thread and with the loop thread's timer only through weak pointers.
// enable_shared_from_this gives openCamera a weak pointer to hand to the camera's callback.
struct WebRtcPublisher::State : std::enable_shared_from_this<WebRtcPublisher::State> {
    PublisherSettings settings;
    PublisherSsrcs ssrcs { makeSsrcs() };
    std::shared_ptr<WebRtcSession> session;
    // Why the peer cannot work (its pipeline did not build), empty when it can.
    std::string failure;
    std::shared_ptr<CameraCapture> camera;
    // Made at construction, so the preview handler can be set even when the pipeline failed to
    // build.
    std::shared_ptr<FrameMailbox> preview { std::make_shared<FrameMailbox>() };

    // Read by the camera's thread.
    std::atomic<bool> videoSending { true };
    std::atomic<bool> screenActive { false };

    // --- main thread
    bool closed { false };
    std::function<std::optional<VideoFrame>()> grab;
    int screenFrameRate { 0 };
    std::uint32_t screenTimer { 0 };
    // Set on the loop thread by the timer and cleared on the main thread by grabScreen, so it is
    // atomic even though it sits among the main-thread fields.
    std::atomic<bool> grabPending { false };
    TransportMeter meter;

    // Runs on the camera's thread. The preview gets every picture, even while sending is off or a
    // screen is shown, so a muted camera still previews.
    void cameraFrame(std::shared_ptr<const VideoFrame> shared)
    {
        // The camera's pictures are shared, so the stamp goes on a copy.
        if (settings.stampCaptureTime) {
            auto stamped = std::make_shared<VideoFrame>(*shared);
            FrameTimeStamp::draw(*stamped, FrameTimeStamp::nowMillis());
            shared = std::move(stamped);
        }
        preview->post(shared);
        if (session && videoSending && !screenActive)
            session->pushFrame("video", shared, settings.frameRate);
    }

    void grabScreen()
    {
        // Cleared before any early return, so the timer can queue the next grab even when this one
        // sends nothing.
        grabPending = false;
        if (closed || !grab || !session)
            return;
        auto picture = grab();
        if (picture && videoSending)
            session->pushFrame("video", std::make_shared<const VideoFrame>(std::move(*picture)), screenFrameRate);
    }

    void openCamera()
    {
        // The callback holds only a weak pointer, so frames that arrive after State is destroyed
        // are dropped.
        camera = CameraCapture::start(settings, [weak = weak_from_this()](std::shared_ptr<const VideoFrame> frame) {
            if (auto state = weak.lock())
                state->cameraFrame(std::move(frame));
        });
    }

    void closeCamera()
    {
        if (camera)
            camera->stop();
        camera.reset();
    }

    void stopScreenTimer()
    {
        GstMainLoopThread::shared().removeSource(screenTimer);
        // Resetting the id to 0 marks that no timer is running.
        screenTimer = 0;
    }
};

std::shared_ptr<WebRtcPublisher> WebRtcPublisher::create(const PublisherSettings& settings)
{
    // The constructor is private, so make_shared cannot reach it; the object is built with new.
    std::shared_ptr<WebRtcPublisher> publisher(new WebRtcPublisher);
    auto state = std::make_shared<State>();
    publisher->m_state = state;
    state->settings = settings;
    // The clamped rate is stored so that the pipeline and later pushFrame calls use the same
    // value.
    state->settings.frameRate = std::clamp(settings.frameRate, 1, 60);
    bool soundServer = AudioSystem::shared().isUsingSoundServer();
    state->session = WebRtcSession::create(
        publisherPipeline(state->settings, state->ssrcs, soundServer), WebRtcSession::Direction::SendOnly, state->failure);
    // A failed build still returns a publisher: createOffer, setAnswer and requestStats then
    // report the failure or empty figures, and the other calls do nothing.
    if (!state->session) {
        Log::write("webrtc: the publisher cannot send: " + state->failure);
        return publisher;
    }
    std::weak_ptr<State> weak = state;
    // The failure is only logged, on the main thread; the peer is neither closed nor rebuilt.
    state->session->setFailureHandler([weak](std::string error) {
        dispatchMain([weak, error] {
            if (auto state = weak.lock(); state && !state->closed)
                Log::write("webrtc: the publisher's media stopped: " + error);
        });
    });
    // The microphone device is set before start, so the source opens the chosen device from the
    // first buffer.
    state->session->setProperty("microphone", "device", SoundDeviceList::openName(settings.microphone));
    state->session->start();
    if (settings.cameraOn)
        state->openCamera();
    return publisher;
}

WebRtcPublisher::~WebRtcPublisher() { close(); }

void WebRtcPublisher::createOffer(SdpDone done)
{
    auto& state = *m_state;
    if (state.closed)
        return;
    if (!state.session) {
        // Even the failure answer is posted to the main thread, so `done` never runs inside
        // createOffer itself.
        dispatchMain([weak = std::weak_ptr(m_state), done = std::move(done)] {
            if (auto state = weak.lock(); state && !state->closed)
                done(std::nullopt, state->failure);
        });
        return;
    }
    // The SSRCs are copied into the callback, so rewriting the SDP does not need State to be
    // alive.
    state.session->createOffer([weak = std::weak_ptr(m_state), ssrcs = state.ssrcs, done = std::move(done)](
                                   std::optional<std::string> sdp, std::string error) {
        // announceLowStream rewrites the SDP with both video SSRCs before the answer is posted to
        // the main thread.
        if (sdp)
            sdp = announceLowStream(*sdp, ssrcs.video, ssrcs.lowVideo);
        dispatchMain([weak, done, sdp = std::move(sdp), error = std::move(error)] {
            if (auto state = weak.lock(); state && !state->closed)
                done(sdp, error);
        });
    });
}

void WebRtcPublisher::setAnswer(const std::string& sdp, std::function<void(std::optional<std::string> error)> done)
{
    auto& state = *m_state;
    if (state.closed)
        return;
    // `done` may be empty; that is checked only when the result is delivered.
    auto deliver = [weak = std::weak_ptr(m_state), done = std::move(done)](std::optional<std::string> error) {
        dispatchMain([weak, done, error = std::move(error)] {
            if (auto state = weak.lock(); state && !state->closed && done)
                done(error);
        });
    };
    if (!state.session) {
        deliver(state.failure);
        return;
    }
    state.session->setAnswer(sdp, deliver);
}

void WebRtcPublisher::setScreenSource(std::function<std::optional<VideoFrame>()> grab, int frameRate, int bitrateKbps)
{
    auto& state = *m_state;
    if (state.closed || !grab)
        return;
    if (state.session) {
        // Held to 50..10000 kbps, so 2500 becomes 2500000 bps, and the small encoder gets
        // lowStreamBitrate of that figure.
        int bitrate = std::clamp(bitrateKbps, 50, 10000) * 1000;
        state.session->setProperty("videoEncoder", "target-bitrate", bitrate);
        state.session->setProperty("lowVideoEncoder", "target-bitrate", lowStreamBitrate(bitrate));
        // A mirrored camera does not mirror the screen.
        state.session->setProperty("videoMirror", "video-direction", kNoFlip);
    }
    // The previous timer is stopped before the new one is made, so calling this twice leaves only
    // one timer.
    state.stopScreenTimer();
    state.grab = std::move(grab);
    state.screenFrameRate = std::clamp(frameRate, 1, 60);
    state.screenActive = true;
    // The loop thread keeps time; the grab itself runs on the main thread,
    // where the windows live, one at a time.
    auto interval = static_cast<std::uint32_t>(1000 / state.screenFrameRate);
    state.screenTimer = GstMainLoopThread::shared().addRepeating(interval, [weak = std::weak_ptr(m_state)] {
        // Once State is gone the timer callback returns false instead of true.
        auto state = weak.lock();
        if (!state)
            return false;
        // exchange returns the previous value, so a grab is queued only when none is waiting. A
        // grab that takes 50 ms at 30 fps makes the ticks during it queue nothing, rather than
        // piling work on the main thread.
        if (!state->grabPending.exchange(true)) {
            dispatchMain([weak] {
                if (auto state = weak.lock())
                    state->grabScreen();
            });
        }
        return true;
    });
}

void WebRtcPublisher::clearScreenSource()
{
    auto& state = *m_state;
    if (state.closed)
        return;
    state.stopScreenTimer();
    state.grab = nullptr;
    // Encoder and mirror settings are restored only when a screen was active, so clearing with no
    // screen set leaves them untouched. The bitrate uses the same 50 kbps floor as the pipeline.
    if (state.screenActive && state.session) {
        int bitrate = std::max(50, state.settings.bitrateKbps) * 1000;
        state.session->setProperty("videoEncoder", "target-bitrate", bitrate);
        state.session->setProperty("lowVideoEncoder", "target-bitrate", lowStreamBitrate(bitrate));
        // Restores the camera's mirroring: kHorizontalFlip matches the "horiz" direction the
        // pipeline starts with.
        state.session->setProperty("videoMirror", "video-direction", state.settings.mirrored ? kHorizontalFlip : kNoFlip);
    }
    state.screenActive = false;
}

// Atomic and read by the camera's thread and by grabScreen, so it is set even after close or
// without a session.
void WebRtcPublisher::setVideoSending(bool sending) { m_state->videoSending = sending; }

void WebRtcPublisher::setAudioSending(bool sending)
{
    // With drop on, the valve discards the audio buffers.
    if (m_state->session && !m_state->closed)
        m_state->session->setProperty("audioValve", "drop", !sending);
}

void WebRtcPublisher::setCamera(bool capturing, const std::string& deviceId, std::uint64_t uid)
{
    auto& state = *m_state;
    if (state.closed || !state.session)
        return;
    // The comparison runs before the settings are overwritten. A new device or uid closes the
    // camera even while capturing, and openCamera then starts it with the new settings; unchanged
    // values with capturing on keep the running camera.
    bool changed = state.settings.cameraDevice != deviceId || state.settings.uid != uid;
    state.settings.cameraDevice = deviceId;
    state.settings.uid = uid;
    if (!capturing || changed)
        state.closeCamera();
    if (capturing && !state.camera)
        state.openCamera();
}

bool WebRtcPublisher::isCameraOpen() const { return m_state->camera != nullptr; }

void WebRtcPublisher::setMicrophone(const std::string& deviceId)
{
    auto& state = *m_state;
    // Choosing the current device again does nothing.
    if (state.closed || !state.session || state.settings.microphone == deviceId)
        return;
    state.settings.microphone = deviceId;
    state.session->setProperty("microphone", "device", SoundDeviceList::openName(deviceId));
}

int WebRtcPublisher::audioVolume() const
{
    // 0 when the pipeline never built or the publisher is closed.
    return m_state->session && !m_state->closed ? volumeOfLevel(m_state->session->level("audioLevel")) : 0;
}

void WebRtcPublisher::setAudioBitrate(int kbps)
{
    if (m_state->session && !m_state->closed)
        m_state->session->setProperty("audioEncoder", "bitrate", std::clamp(kbps, 6, 510) * 1000);
}

void WebRtcPublisher::setRecordingVolume(int volume)
{
    // Percent becomes a gain factor: 150 gives 1.5, and anything above 400 gives 4.0.
    if (m_state->session && !m_state->closed)
        m_state->session->setProperty("recordingVolume", "volume", std::clamp(volume, 0, 400) / 100.0);
}

void WebRtcPublisher::setLocalFrameHandler(FrameHandler handler) { m_state->preview->setHandler(std::move(handler)); }

void WebRtcPublisher::requestStats(std::function<void(TransportStats)> done)
{
    auto& state = *m_state;
    if (state.closed || !done)
        return;
    if (!state.session) {
        dispatchMain([weak = std::weak_ptr(m_state), done = std::move(done)] {
            if (auto state = weak.lock(); state && !state->closed)
                done(TransportStats {});
        });
        return;
    }
    // The counters are copied into the main-thread task, because the meter keeps its previous
    // sample and is used only on the main thread.
    state.session->requestCounters([weak = std::weak_ptr(m_state), done = std::move(done)](WebRtcCounters counters) {
        dispatchMain([weak, done, counters] {
            if (auto state = weak.lock(); state && !state->closed)
                done(state->meter.sentStats(counters));
        });
    });
}

void WebRtcPublisher::close()
{
    auto& state = *m_state;
    if (state.closed)
        return;
    // Set first, so every result already posted to the main thread finds it set and drops its
    // callback. Then the preview, the screen timer, the camera and the session are stopped.
    state.closed = true;
    state.preview->close();
    state.stopScreenTimer();
    state.grab = nullptr;
    state.closeCamera();
    if (state.session)
        state.session->close();
}

} // namespace platform
