#include "platform/rtc/webrtc/WebRtcSubscriber.h"

#include "platform/audio/AudioSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtc/webrtc/FrameMailbox.h"
#include "platform/rtc/webrtc/SoundDeviceList.h"
#include "platform/rtc/webrtc/SoundLevel.h"
#include "platform/rtc/webrtc/TransportMeter.h"
#include "platform/rtc/webrtc/WebRtcSession.h"

#include <algorithm>

namespace platform {

namespace {

// A short jitter buffer: the peers talk over a LAN or to a nearby server.
constexpr int kJitterBufferMillis = 100;

// Both branches run on the jitter buffer's own thread, which hands each
// stream on in order: a queue in front would only add a thread per branch
// and a hand-over per packet. The decoder's pictures go out as it wrote
// them, unconverted and uncopied: the view that shows one converts only
// the pixels it shows, at its own size, in one pass. One decoding thread per
// peer: by default the decoder starts one per core for every peer, which
// wait on each other for pictures this small and whose stacks and buffers
// grow the client with each peer. The sinks keep no last picture or sound
// of their own: the frame handler holds the picture it was given, and a
// buffer the sink kept would be one more the converter cannot reuse.
std::string videoBranch()
{
    return "rtpvp8depay ! vp8dec threads=1 ! video/x-raw,format=I420 "
           "! appsink name=frames sync=false max-buffers=1 drop=true enable-last-sample=false";
}

std::string audioBranch(bool soundServer)
{
    return std::string("rtpopusdepay ! opusdec ! audioconvert ! audioresample "
                       "! level name=audioLevel interval=100000000 ! volume name=playbackVolume ! ")
        + (soundServer ? "pulsesink name=speaker enable-last-sample=false"
                     : "fakesink sync=false async=false enable-last-sample=false");
}

} // namespace

struct WebRtcSubscriber::State {
    std::shared_ptr<WebRtcSession> session;
    std::string failure;
    std::shared_ptr<FrameMailbox> frames { std::make_shared<FrameMailbox>() };
    // --- main thread
    bool closed { false };
    TransportMeter meter;
};

std::shared_ptr<WebRtcSubscriber> WebRtcSubscriber::create()
{
    std::shared_ptr<WebRtcSubscriber> subscriber(new WebRtcSubscriber);
    auto state = std::make_shared<State>();
    subscriber->m_state = state;
    state->session = WebRtcSession::create("webrtcbin name=webrtc latency=" + std::to_string(kJitterBufferMillis),
        WebRtcSession::Direction::ReceiveOnly, state->failure);
    if (!state->session) {
        Log::write("webrtc: the subscriber cannot receive: " + state->failure);
        return subscriber;
    }
    state->session->setIncomingBranches(videoBranch(), audioBranch(AudioSystem::shared().isUsingSoundServer()));
    state->session->setFrameSink("frames", [mailbox = std::weak_ptr(state->frames)](std::shared_ptr<const VideoFrame> frame) {
        if (auto frames = mailbox.lock())
            frames->post(std::move(frame));
    });
    std::weak_ptr<State> weak = state;
    state->session->setFailureHandler([weak](std::string error) {
        dispatchMain([weak, error] {
            if (auto state = weak.lock(); state && !state->closed)
                Log::write("webrtc: the subscriber's media stopped: " + error);
        });
    });
    state->session->start();
    return subscriber;
}

WebRtcSubscriber::~WebRtcSubscriber() { close(); }

void WebRtcSubscriber::acceptOffer(const std::string& offerSdp, SdpDone answer)
{
    auto& state = *m_state;
    if (state.closed || !answer)
        return;
    auto deliver = [weak = std::weak_ptr(m_state), answer = std::move(answer)](std::optional<std::string> sdp, std::string error) {
        dispatchMain([weak, answer, sdp = std::move(sdp), error = std::move(error)] {
            if (auto state = weak.lock(); state && !state->closed)
                answer(sdp, error);
        });
    };
    if (!state.session) {
        deliver(std::nullopt, state.failure);
        return;
    }
    state.session->acceptOffer(offerSdp, deliver);
}

void WebRtcSubscriber::setFrameHandler(FrameHandler handler) { m_state->frames->setHandler(std::move(handler)); }

void WebRtcSubscriber::setAudioPlayback(bool enabled, int volume)
{
    if (!m_state->session || m_state->closed)
        return;
    m_state->session->setProperty("playbackVolume", "volume", std::clamp(volume, 0, 400) / 100.0);
    m_state->session->setProperty("playbackVolume", "mute", !enabled);
}

int WebRtcSubscriber::audioVolume() const
{
    return m_state->session && !m_state->closed ? volumeOfLevel(m_state->session->level("audioLevel")) : 0;
}

void WebRtcSubscriber::setSpeaker(const std::string& deviceId)
{
    if (m_state->session && !m_state->closed)
        m_state->session->setProperty("speaker", "device", SoundDeviceList::openName(deviceId));
}

void WebRtcSubscriber::requestStats(std::function<void(TransportStats)> done)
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
    state.session->requestCounters([weak = std::weak_ptr(m_state), done = std::move(done)](WebRtcCounters counters) {
        dispatchMain([weak, done, counters] {
            if (auto state = weak.lock(); state && !state->closed)
                done(state->meter.receivedStats(counters));
        });
    });
}

void WebRtcSubscriber::requestPacketsReceived(std::function<void(std::int64_t)> done)
{
    auto& state = *m_state;
    if (state.closed || !state.session || !done)
        return;
    state.session->requestCounters([weak = std::weak_ptr(m_state), done = std::move(done)](WebRtcCounters counters) {
        dispatchMain([weak, done, packets = counters.packetsReceived] {
            if (auto state = weak.lock(); state && !state->closed)
                done(packets);
        });
    });
}

IncomingVideoSteps WebRtcSubscriber::videoSteps() const
{
    IncomingVideoSteps steps = m_state->session ? m_state->session->incomingVideoSteps() : IncomingVideoSteps {};
    steps.handedOver = m_state->frames->posted();
    steps.taken = m_state->frames->delivered();
    return steps;
}

void WebRtcSubscriber::setConnectionStateHandler(std::function<void(std::string, bool)> handler)
{
    auto& state = *m_state;
    if (state.closed || !state.session)
        return;
    state.session->setConnectionStateHandler(
        [weak = std::weak_ptr(m_state), handler = std::move(handler)](std::string connection, bool failed) {
            dispatchMain([weak, handler, connection = std::move(connection), failed] {
                if (auto state = weak.lock(); state && !state->closed)
                    handler(connection, failed);
            });
        });
}

void WebRtcSubscriber::close()
{
    auto& state = *m_state;
    if (state.closed)
        return;
    state.closed = true;
    state.frames->close();
    if (state.session)
        state.session->close();
}

} // namespace platform
