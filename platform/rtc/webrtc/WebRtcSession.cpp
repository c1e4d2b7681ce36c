#include "platform/rtc/webrtc/WebRtcSession.h"

#include "platform/audio/AudioSystem.h"
#include "platform/foundation/HandOver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtc/webrtc/ClockThreadRelease.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"
#include "platform/rtc/webrtc/GstVideoFrames.h"
#include "platform/rtc/webrtc/SmallVideoStream.h"
#include "platform/rtc/webrtc/SoundDeviceList.h"
#include "platform/rtc/webrtc/WebRtcCounters.h"
#include "platform/rtc/webrtc/WebRtcNetwork.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Host candidates on loopback or a LAN come at once; this bounds a machine
// whose interfaces do not answer.
constexpr std::uint32_t kGatheringTimeoutMillis = 10'000;

std::string errorText(GError* error, const char* fallback)
{
    std::string text = error && error->message ? error->message : fallback;
    if (error)
        g_error_free(error);
    return text;
}

// The error a webrtcbin promise replied with, empty when there is none.
std::string replyError(const GstStructure* reply)
{
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    return errorText(error, "the media engine refused the request");
}

GstWebRTCSessionDescription* parseDescription(const std::string& text, GstWebRTCSDPType type, std::string& error)
{
    const char* kind = type == GST_WEBRTC_SDP_TYPE_OFFER ? "offer" : "answer";
    if (text.rfind("v=0", 0) != 0) {
        error = std::string("the ") + kind + " is not a session description";
        return nullptr;
    }
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()), text.size(), sdp) != GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        error = std::string("the ") + kind + " cannot be read";
        return nullptr;
    }
    if (gst_sdp_message_medias_len(sdp) == 0) {
        gst_sdp_message_free(sdp);
        error = std::string("the ") + kind + " holds no media";
        return nullptr;
    }
    return gst_webrtc_session_description_new(type, sdp);
}

// `previous` is what was set on the element before, if anything.
void applyProperty(GstElement* element, const std::string& property, const WebRtcSession::PropertyValue& value,
    const WebRtcSession::PropertyValue* previous = nullptr)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), property.c_str()))
        return;
    if (auto* flag = std::get_if<bool>(&value))
        g_object_set(element, property.c_str(), static_cast<gboolean>(*flag), nullptr);
    else if (auto* number = std::get_if<double>(&value))
        g_object_set(element, property.c_str(), *number, nullptr);
    else if (auto* integer = std::get_if<int>(&value))
        g_object_set(element, property.c_str(), *integer, nullptr);
    else if (auto* text = std::get_if<std::string>(&value)) {
        // No text (no device chosen: the default) that follows no name
        // leaves the element as it is: a sound sink that plays already takes
        // a null name as a move to a device of that name, which fails.
        auto* before = previous ? std::get_if<std::string>(previous) : nullptr;
        if (text->empty() && (!before || before->empty()))
            return;
        g_object_set(element, property.c_str(), text->empty() ? nullptr : text->c_str(), nullptr);
    }
}

std::string_view factoryName(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
}

bool isSoundServerSink(GstElement* element) { return factoryName(element) == "pulsesink"; }

// Whether `element` plays or records through the sound server, whose
// device the session sets itself (see applySoundDevice).
bool isSoundServerElement(GstElement* element) { return isSoundServerSink(element) || factoryName(element) == "pulsesrc"; }

// Tags the stream of each sound server sink in `bin` with `sessionTag` and
// the sink's name, by which the sound server moves it (see applySoundDevice).
void tagSoundSinks(GstBin* bin, const std::string& sessionTag)
{
    GstIterator* elements = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (isSoundServerSink(element)) {
            gchar* name = gst_element_get_name(element);
            GstStructure* properties = gst_structure_new(
                "props", kSoundStreamTagProperty, G_TYPE_STRING, (sessionTag + "/" + name).c_str(), nullptr);
            g_object_set(element, "stream-properties", properties, nullptr);
            gst_structure_free(properties);
            g_free(name);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

// The sound server's default device of the kind `element` plays or records
// on; empty when that is unknown. Asks the server.
std::string defaultSoundDevice(SoundDeviceKind kind)
{
    std::vector<LocalDevice> devices = kind == SoundDeviceKind::Output ? SoundDeviceList::speakers() : SoundDeviceList::microphones();
    return devices.empty() ? std::string() : devices.front().id;
}

// Whether the sound sink `element` has opened its stream (acquired its
// ring buffer).
bool hasOpenStream(GstElement* element)
{
    GST_OBJECT_LOCK(element);
    GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(element)->ringbuffer;
    if (ring)
        gst_object_ref(ring);
    GST_OBJECT_UNLOCK(element);
    bool open = ring && gst_audio_ring_buffer_is_acquired(ring);
    if (ring)
        gst_object_unref(ring);
    return open;
}

// Whether `element` is stopped: it has no stream on the sound server.
bool isStopped(GstElement* element)
{
    GST_OBJECT_LOCK(element);
    bool stopped = GST_STATE(element) <= GST_STATE_READY && GST_STATE_PENDING(element) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(element);
    return stopped;
}

// The caps a send pad of webrtcbin is fed with, as the caps filter in
// front of it gives them; null when that is not fixed.
GstCaps* announcedCaps(GstPad* sinkPad)
{
    GstPad* peer = gst_pad_get_peer(sinkPad);
    if (!peer)
        return nullptr;
    GstCaps* caps = nullptr;
    if (GstElement* upstream = gst_pad_get_parent_element(peer)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(upstream), "caps"))
            g_object_get(upstream, "caps", &caps, nullptr);
        gst_object_unref(upstream);
    }
    gst_object_unref(peer);
    if (caps && !gst_caps_is_fixed(caps)) {
        gst_caps_unref(caps);
        caps = nullptr;
    }
    return caps;
}

// An offer made before a stream's caps reached webrtcbin (a microphone
// slow to start, a muted track) would name its codec from a caps query:
// incomplete (opus without its channels, no SSRC), so that the media server
// refuses that track and the whole answer with it. Each send track is
// offered as its pipeline declares it instead, whatever has flowed so far.
void offerWhatIsSent(GstElement* webrtc)
{
    GstIterator* pads = gst_element_iterate_sink_pads(webrtc);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        auto* pad = GST_PAD(g_value_get_object(&item));
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "transceiver"))
            g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            if (GstCaps* caps = announcedCaps(pad)) {
                g_object_set(transceiver, "codec-preferences", caps, nullptr);
                gst_caps_unref(caps);
            }
            gst_object_unref(transceiver);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
}

// The ICE library searches for a router to map ports on unless told not
// to; its agent is reached through the element's own agent object.
void disableRouterPortMapping(GstWebRTCICE* ice)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        return;
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (!agent)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
}

// How long a sent packet is kept for a receiver's request to send it
// again. The element webrtcbin makes for that keeps 500 packets of every
// stream: ten seconds of sound, each packet in the encoder's 4000-byte
// buffer, and half a minute of the small video stream, which no receiver
// can use once its jitter buffer (a tenth of a second here) has moved on.
constexpr guint kRetransmissionHistoryMillis = 1000;

void boundRetransmissionHistory(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && std::string_view(GST_OBJECT_NAME(factory)) == "rtprtxsend"
        && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-size-time"))
        g_object_set(element, "max-size-time", kRetransmissionHistoryMillis, nullptr);
}

void deleteWeakSession(gpointer data, GClosure*)
{
    delete static_cast<std::weak_ptr<WebRtcSession>*>(data);
}

} // namespace

struct WebRtcSession::Media {
    // Set at creation and kept until the session goes, so that calls from
    // any thread find valid objects even after close().
    GstElement* pipeline { nullptr };
    GstElement* webrtc { nullptr };
    std::map<std::string, GstElement*> appSources;
    // Unique to the session: its sound sinks' streams are tagged with it.
    std::string soundTag;
    // The pipeline as the loop thread counts it (GstMainLoopThread::addPipeline)
    // until it is in NULL; set at creation, then loop thread only.
    std::uint64_t tracked { 0 };

    // --- loop thread only
    GSource* busWatch { nullptr };
    bool closed { false };
    std::string failure;
    std::function<void(std::string)> failureHandler;
    std::function<void(std::string, bool)> connectionStateHandler;
    std::string reportedConnectionState;
    std::vector<std::function<void(std::string)>> gatheringWaiters;
    std::uint32_t gatheringTimeout { 0 };
    // Every local candidate so far, by media line.
    std::vector<std::pair<unsigned, std::string>> localCandidates;
    // Sound elements whose device change is under way (a move on the sound
    // server, or a wait before the next try), the device tried, and how
    // often it was tried so far.
    std::set<std::string> soundDevicesWaiting;
    std::map<std::string, std::string> soundDeviceTried;
    std::map<std::string, int> soundDeviceAttempts;

    // --- streaming threads and callers
    std::mutex mutex;
    std::string videoBranch;
    std::string audioBranch;
    bool videoLinked { false };
    bool audioLinked { false };
    // The smaller simulcast streams of the offer taken: not played.
    std::set<std::uint32_t> smallerVideoStreams;
    std::map<std::string, FrameSink> frameSinks;
    std::map<std::pair<std::string, std::string>, PropertyValue> properties;
    // The device each sound element was last given (empty: the default).
    std::map<std::string, std::string> soundDevicesApplied;
    // Sound elements with a device set that is neither carried out nor given up yet.
    std::set<std::string> soundDevicesPending;
    // The last loudness a "level" element reported, by element name, in dB.
    std::map<std::string, double> levels;
    // Kept until the pipeline is gone: its pads' probes count into it.
    IncomingVideoCounters videoCounters;

    ~Media()
    {
        if (busWatch) {
            g_source_destroy(busWatch);
            g_source_unref(busWatch);
        }
        if (pipeline)
            gst_element_set_state(pipeline, GST_STATE_NULL);
        GstMainLoopThread::shared().pipelineStopped(tracked);
        std::vector<GstObject*> held;
        for (auto& [name, source] : appSources)
            held.push_back(GST_OBJECT(source));
        if (webrtc)
            held.push_back(GST_OBJECT(webrtc));
        if (pipeline)
            held.push_back(GST_OBJECT(pipeline));
        releaseOnClockThread(std::move(held));
    }
};

namespace {

using PromiseHandler = std::function<void(WebRtcSession::Media& media, const GstStructure* reply, std::string error)>;

struct PromiseContext {
    std::weak_ptr<WebRtcSession> session;
    WebRtcSession::Media* media { nullptr };
    PromiseHandler handler;
};

// A promise whose reply is handled on the loop thread while the session
// lives and is open. The reply arrives on webrtcbin's own thread, which
// therefore never holds the session.
GstPromise* loopPromise(const std::shared_ptr<WebRtcSession>& session, WebRtcSession::Media& media, PromiseHandler handler)
{
    auto* context = new PromiseContext { session, &media, std::move(handler) };
    handingOver(context);
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            handedOver(data);
            auto* context = static_cast<PromiseContext*>(data);
            gst_promise_ref(promise);
            GstMainLoopThread::shared().invoke(
                [promise, weak = context->session, media = context->media, handler = context->handler] {
                    auto session = weak.lock();
                    if (session && !media->closed) {
                        GstPromiseResult result = gst_promise_wait(promise);
                        const GstStructure* reply = result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
                        std::string error = result == GST_PROMISE_RESULT_REPLIED ? replyError(reply)
                                                                                 : "the media engine stopped before answering";
                        handler(*media, reply, std::move(error));
                    }
                    gst_promise_unref(promise);
                });
        },
        context, [](gpointer data) {
            handedOver(data);
            delete static_cast<PromiseContext*>(data);
        });
}

// Answers every negotiation waiting for candidates: with the description
// when `error` is empty, else with the error.
void endGathering(WebRtcSession::Media& media, const std::string& error)
{
    auto waiters = std::move(media.gatheringWaiters);
    media.gatheringWaiters.clear();
    if (media.gatheringTimeout) {
        GstMainLoopThread::shared().removeSource(media.gatheringTimeout);
        media.gatheringTimeout = 0;
    }
    for (auto& waiter : waiters)
        waiter(error);
}

bool gatheringComplete(WebRtcSession::Media& media)
{
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(media.webrtc, "ice-gathering-state", &state, nullptr);
    return state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
}

// A description made again on a connection that already gathered lacks
// the candidates, which still hold: they are written back into each media
// line that has none, so every description stands on its own.
void addKnownCandidates(WebRtcSession::Media& media, GstSDPMessage* sdp)
{
    for (guint index = 0; index < gst_sdp_message_medias_len(sdp); ++index) {
        auto* section = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, index));
        if (gst_sdp_media_get_attribute_val(section, "candidate"))
            continue;
        for (const auto& [line, candidate] : media.localCandidates) {
            if (line != index)
                continue;
            std::string value = candidate.rfind("candidate:", 0) == 0 ? candidate.substr(10) : candidate;
            gst_sdp_media_add_attribute(section, "candidate", value.c_str());
        }
    }
}

void finishLocalDescription(WebRtcSession::Media& media, const WebRtcSession::SdpResult& done)
{
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(media.webrtc, "local-description", &description, nullptr);
    if (!description || !description->sdp) {
        if (description)
            gst_webrtc_session_description_free(description);
        done(std::nullopt, "the media engine made no session description");
        return;
    }
    addKnownCandidates(media, description->sdp);
    gchar* text = gst_sdp_message_as_text(description->sdp);
    std::string sdp = text ? text : "";
    g_free(text);
    gst_webrtc_session_description_free(description);
    done(std::move(sdp), {});
}

// Sets the local description and answers it once every candidate is in it.
void setLocalAndGather(const std::shared_ptr<WebRtcSession>& session, WebRtcSession::Media& media,
    GstWebRTCSessionDescription* description, WebRtcSession::SdpResult done)
{
    GstPromise* promise = loopPromise(session, media,
        [weak = std::weak_ptr(session), done = std::move(done)](WebRtcSession::Media& media, const GstStructure*, std::string error) {
            if (!error.empty()) {
                done(std::nullopt, "setting the local description failed: " + error);
                return;
            }
            if (!media.failure.empty()) {
                done(std::nullopt, media.failure);
                return;
            }
            if (gatheringComplete(media)) {
                finishLocalDescription(media, done);
                return;
            }
            media.gatheringWaiters.push_back([&media, done](std::string error) {
                if (error.empty())
                    finishLocalDescription(media, done);
                else
                    done(std::nullopt, error);
            });
            if (!media.gatheringTimeout) {
                media.gatheringTimeout = GstMainLoopThread::shared().addDelayed(kGatheringTimeoutMillis, [weak, &media] {
                    if (weak.lock()) {
                        media.gatheringTimeout = 0;
                        endGathering(media, "gathering network candidates did not finish in time");
                    }
                });
            }
        });
    g_signal_emit_by_name(media.webrtc, "set-local-description", description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
}

} // namespace

WebRtcSession::WebRtcSession()
    : m_media(std::make_unique<Media>())
{
}

WebRtcSession::~WebRtcSession() = default;

std::shared_ptr<WebRtcSession> WebRtcSession::create(const std::string& description, Direction direction, std::string& error)
{
    auto& loop = GstMainLoopThread::shared();
    if (!loop.isAvailable()) {
        error = loop.unavailableReason();
        return nullptr;
    }
    GError* parseError = nullptr;
    GstParseContext* parseContext = gst_parse_context_new();
    GstElement* pipeline = gst_parse_launch_full(
        description.c_str(), parseContext, GST_PARSE_FLAG_FATAL_ERRORS, &parseError);
    if (!pipeline || parseError) {
        std::string missing;
        if (gchar** elements = gst_parse_context_get_missing_elements(parseContext)) {
            for (gchar** element = elements; *element; ++element)
                missing += (missing.empty() ? "" : ", ") + std::string(*element);
            g_strfreev(elements);
        }
        gst_parse_context_free(parseContext);
        if (pipeline)
            gst_object_unref(pipeline);
        std::string reason = errorText(parseError, "the media pipeline could not be built");
        error = missing.empty() ? reason : "the media framework lacks " + missing;
        return nullptr;
    }
    gst_parse_context_free(parseContext);
    // A description of one element parses to that element alone.
    if (!GST_IS_PIPELINE(pipeline)) {
        GstElement* wrapper = gst_pipeline_new(nullptr);
        gst_bin_add(GST_BIN(wrapper), pipeline);
        pipeline = wrapper;
    }

    std::shared_ptr<WebRtcSession> session(new WebRtcSession);
    Media& media = *session->m_media;
    media.pipeline = pipeline;
    // A session still open when the process exits is closed then.
    media.tracked = loop.addPipeline([weak = std::weak_ptr(session)] {
        if (auto session = weak.lock())
            session->closeOnLoop();
    });
    media.webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
    if (!media.webrtc) {
        error = "the media pipeline has no WebRTC element";
        return nullptr;
    }
    g_object_set(media.webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    static std::atomic<std::uint64_t> sessionsMade { 0 };
    media.soundTag = std::to_string(getpid()) + "-" + std::to_string(++sessionsMade);
    tagSoundSinks(GST_BIN(pipeline), media.soundTag);

    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_IS_APP_SRC(element)) {
            gchar* name = gst_element_get_name(element);
            media.appSources[name] = GST_ELEMENT(gst_object_ref(element));
            g_free(name);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);

    // ICE: UDP only, on the configured addresses (all interfaces when none are).
    GstWebRTCICE* ice = nullptr;
    g_object_get(media.webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        // No port mappings asked of a router: the media server answers on
        // addresses this machine reaches, and the search only delays
        // gathering and fills the log with warnings.
        disableRouterPortMapping(ice);
        for (const auto& address : WebRtcNetwork::localAddresses()) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
        }
        gst_object_unref(ice);
    }

    if (direction == Direction::SendOnly) {
        g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(boundRetransmissionHistory), nullptr);
        offerWhatIsSent(media.webrtc);
        GArray* transceivers = nullptr;
        g_signal_emit_by_name(media.webrtc, "get-transceivers", &transceivers);
        for (guint i = 0; transceivers && i < transceivers->len; ++i) {
            auto* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(transceiver), "do-nack"))
                g_object_set(transceiver, "do-nack", TRUE, nullptr);
        }
        if (transceivers)
            g_array_unref(transceivers);
    }

    // Signals and bus messages reach the session through a weak reference,
    // handed over to the loop thread before it is locked.
    std::weak_ptr<WebRtcSession> weak = session;
    g_signal_connect_data(media.webrtc, "notify::ice-gathering-state",
        G_CALLBACK(+[](GstElement*, GParamSpec*, gpointer data) {
            GstMainLoopThread::shared().invoke([weak = *static_cast<std::weak_ptr<WebRtcSession>*>(data)] {
                auto session = weak.lock();
                if (!session)
                    return;
                Media& media = *session->m_media;
                if (!media.closed && !media.gatheringWaiters.empty() && gatheringComplete(media))
                    endGathering(media, {});
            });
        }),
        new std::weak_ptr<WebRtcSession>(weak), deleteWeakSession, GConnectFlags(0));
    g_signal_connect_data(media.webrtc, "on-ice-candidate",
        G_CALLBACK(+[](GstElement*, guint line, gchar* candidate, gpointer data) {
            GstMainLoopThread::shared().invoke(
                [weak = *static_cast<std::weak_ptr<WebRtcSession>*>(data), line, text = std::string(candidate ? candidate : "")] {
                    if (auto session = weak.lock(); session && !text.empty())
                        session->m_media->localCandidates.emplace_back(line, text);
                });
        }),
        new std::weak_ptr<WebRtcSession>(weak), deleteWeakSession, GConnectFlags(0));
    for (const char* property : { "notify::ice-connection-state", "notify::connection-state" })
        g_signal_connect_data(media.webrtc, property,
            G_CALLBACK(+[](GstElement*, GParamSpec*, gpointer data) {
                GstMainLoopThread::shared().invoke([weak = *static_cast<std::weak_ptr<WebRtcSession>*>(data)] {
                    if (auto session = weak.lock())
                        session->reportConnectionState();
                });
            }),
            new std::weak_ptr<WebRtcSession>(weak), deleteWeakSession, GConnectFlags(0));
    g_signal_connect_data(media.webrtc, "pad-added",
        G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
            if (auto session = static_cast<std::weak_ptr<WebRtcSession>*>(data)->lock())
                session->linkIncoming(pad);
        }),
        new std::weak_ptr<WebRtcSession>(weak), deleteWeakSession, GConnectFlags(0));

    GstBus* bus = gst_element_get_bus(pipeline);
    media.busWatch = gst_bus_create_watch(bus);
    gst_object_unref(bus);
    g_source_set_callback(media.busWatch,
        G_SOURCE_FUNC(+[](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
                if (auto session = static_cast<std::weak_ptr<WebRtcSession>*>(data)->lock())
                    session->noteLevel(message);
                return G_SOURCE_CONTINUE;
            }
            if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
                return G_SOURCE_CONTINUE;
            auto session = static_cast<std::weak_ptr<WebRtcSession>*>(data)->lock();
            if (!session)
                return G_SOURCE_CONTINUE;
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::string source = GST_MESSAGE_SRC(message) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) : "media";
            session->fail(source + ": " + errorText(error, "stopped with an error"));
            return G_SOURCE_CONTINUE;
        }),
        new std::weak_ptr<WebRtcSession>(weak), [](gpointer data) { delete static_cast<std::weak_ptr<WebRtcSession>*>(data); });
    g_source_attach(media.busWatch, static_cast<GMainContext*>(loop.context()));
    return session;
}

void WebRtcSession::fail(std::string error)
{
    Media& media = *m_media;
    if (media.closed || !media.failure.empty())
        return;
    media.failure = std::move(error);
    endGathering(media, media.failure);
    if (media.failureHandler)
        media.failureHandler(media.failure);
}

void WebRtcSession::reportConnectionState()
{
    Media& media = *m_media;
    if (media.closed || !media.connectionStateHandler)
        return;
    GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    GstWebRTCPeerConnectionState peer = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(media.webrtc, "ice-connection-state", &ice, "connection-state", &peer, nullptr);
    static constexpr const char* iceNames[] = { "new", "checking", "connected", "completed", "failed", "disconnected", "closed" };
    static constexpr const char* peerNames[] = { "new", "connecting", "connected", "disconnected", "failed", "closed" };
    auto name = [](const auto& names, int value) {
        return value >= 0 && value < static_cast<int>(std::size(names)) ? std::string(names[value]) : std::to_string(value);
    };
    std::string state = "ice " + name(iceNames, ice) + ", peer " + name(peerNames, peer);
    if (state == media.reportedConnectionState)
        return;
    media.reportedConnectionState = state;
    media.connectionStateHandler(state, peer == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED);
}

void WebRtcSession::linkIncoming(void* padPointer)
{
    auto* pad = static_cast<GstPad*>(padPointer);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    Media& media = *m_media;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    std::string kind;
    std::string encoding;
    guint ssrc = 0;
    if (caps && gst_caps_get_size(caps) > 0) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        if (const char* value = gst_structure_get_string(structure, "media"))
            kind = value;
        if (const char* value = gst_structure_get_string(structure, "encoding-name"))
            encoding = value;
        gst_structure_get_uint(structure, "ssrc", &ssrc);
    }
    if (caps)
        gst_caps_unref(caps);

    std::string description = "fakesink sync=false async=false";
    bool isVideo = false;
    std::map<std::string, FrameSink> sinks;
    std::map<std::pair<std::string, std::string>, PropertyValue> properties;
    {
        std::lock_guard lock(media.mutex);
        if (kind == "video" && g_ascii_strcasecmp(encoding.c_str(), "VP8") == 0 && !media.videoLinked
            && !media.videoBranch.empty() && !media.smallerVideoStreams.contains(ssrc)) {
            media.videoLinked = true;
            description = media.videoBranch;
            isVideo = true;
        } else if (kind == "audio" && g_ascii_strcasecmp(encoding.c_str(), "OPUS") == 0 && !media.audioLinked
            && !media.audioBranch.empty()) {
            media.audioLinked = true;
            description = media.audioBranch;
        }
        sinks = media.frameSinks;
        properties = media.properties;
    }
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description_full(
        description.c_str(), TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!branch) {
        std::string reason = errorText(error, "the receiving branch could not be built");
        GstMainLoopThread::shared().invoke([weak = weak_from_this(), reason] {
            if (auto session = weak.lock())
                session->fail("receiving " + reason);
        });
        return;
    }
    if (error)
        g_error_free(error);
    for (auto& [name, sink] : sinks) {
        if (GstElement* element = gst_bin_get_by_name(GST_BIN(branch), name.c_str())) {
            attachFrameSink(element, sink);
            gst_object_unref(element);
        }
    }
    tagSoundSinks(GST_BIN(branch), media.soundTag);
    for (auto& [key, value] : properties) {
        if (GstElement* element = gst_bin_get_by_name(GST_BIN(branch), key.first.c_str())) {
            applyProperty(element, key.second, value);
            if (key.second == "device" && isSoundServerElement(element))
                settleSoundDevice(key.first, std::get_if<std::string>(&value) ? std::get<std::string>(value) : "", true);
            gst_object_unref(element);
        }
    }
    if (isVideo)
        media.videoCounters.attach(pad, branch);
    gst_bin_add(GST_BIN(media.pipeline), branch);
    gst_element_sync_state_with_parent(branch);
    GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
    if (!sinkPad || gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK) {
        GstMainLoopThread::shared().invoke([weak = weak_from_this()] {
            if (auto session = weak.lock())
                session->fail("an incoming stream could not be linked");
        });
    }
    if (sinkPad)
        gst_object_unref(sinkPad);
}

void WebRtcSession::setIncomingBranches(std::string video, std::string audio)
{
    std::lock_guard lock(m_media->mutex);
    m_media->videoBranch = std::move(video);
    m_media->audioBranch = std::move(audio);
}

void WebRtcSession::setFrameSink(const std::string& name, FrameSink sink)
{
    Media& media = *m_media;
    {
        std::lock_guard lock(media.mutex);
        media.frameSinks[name] = sink;
    }
    if (GstElement* element = gst_bin_get_by_name(GST_BIN(media.pipeline), name.c_str())) {
        attachFrameSink(element, sink);
        gst_object_unref(element);
    }
}

void WebRtcSession::setProperty(const std::string& elementName, const std::string& property, PropertyValue value)
{
    Media& media = *m_media;
    std::optional<PropertyValue> previous;
    {
        std::lock_guard lock(media.mutex);
        auto key = std::make_pair(elementName, property);
        if (auto found = media.properties.find(key); found != media.properties.end())
            previous = found->second;
        media.properties[key] = value;
    }
    GstElement* element = gst_bin_get_by_name(GST_BIN(media.pipeline), elementName.c_str());
    if (!element)
        return;
    if (property == "device" && isSoundServerElement(element)) {
        gst_object_unref(element);
        {
            std::lock_guard lock(media.mutex);
            media.soundDevicesPending.insert(elementName);
        }
        GstMainLoopThread::shared().invoke([self = shared_from_this(), elementName] { self->applySoundDevice(elementName); });
        return;
    }
    applyProperty(element, property, value, previous ? &*previous : nullptr);
    gst_object_unref(element);
}

void WebRtcSession::applySoundDevice(const std::string& elementName)
{
    Media& media = *m_media;
    if (media.closed || media.soundDevicesWaiting.count(elementName))
        return;
    GstElement* element = gst_bin_get_by_name(GST_BIN(media.pipeline), elementName.c_str());
    if (!element)
        return;
    std::string wanted;
    std::string applied;
    {
        std::lock_guard lock(media.mutex);
        auto found = media.properties.find(std::make_pair(elementName, std::string("device")));
        if (found != media.properties.end())
            if (auto* text = std::get_if<std::string>(&found->second))
                wanted = *text;
        applied = media.soundDevicesApplied[elementName];
    }
    if (wanted == applied || isStopped(element) || !isSoundServerSink(element)) {
        if (wanted != applied && isStopped(element)) {
            // No stream to move: the device (or none, the default) is where the next one opens.
            g_object_set(element, "device", wanted.empty() ? nullptr : wanted.c_str(), nullptr);
        } else if (wanted != applied) {
            // The source checks its stream before it moves it. Back to the
            // default after a chosen device: by the default's name, as no
            // name would move the stream to a device without one.
            std::string device = wanted.empty() ? defaultSoundDevice(SoundDeviceKind::Input) : wanted;
            if (!device.empty())
                g_object_set(element, "device", device.c_str(), nullptr);
        }
        gst_object_unref(element);
        settleSoundDevice(elementName, wanted, true);
        return;
    }
    // The sink's own move reads its device while the sound library may free
    // it, and keeps that library's lock for good when its stream is still
    // opening: the session moves the stream on the sound server itself, by
    // its tag, and the sink follows (also with the streams it opens later).
    // A stream not open yet is waited for: before it opens, the sink may
    // show a short probe of the device's formats. The move waits for the
    // server, so it runs on a worker: this loop serves every session, and a
    // sound server that hangs must stall none of them.
    const bool open = hasOpenStream(element);
    gst_object_unref(element);
    if (media.soundDeviceTried[elementName] != wanted) {
        media.soundDeviceTried[elementName] = wanted;
        media.soundDeviceAttempts[elementName] = 0;
    }
    media.soundDevicesWaiting.insert(elementName);
    if (!open) {
        soundDeviceMoveEnded(elementName, wanted, wanted, StreamMove::NoSuchStream);
        return;
    }
    dispatchBackground(
        [weak = weak_from_this(), tag = media.soundTag + "/" + elementName, elementName, wanted] {
            // Back to the default after a chosen device: by the default's
            // name, as no name would move the stream to a device without one.
            std::string device = wanted.empty() ? defaultSoundDevice(SoundDeviceKind::Output) : wanted;
            StreamMove move = AudioSystem::shared().moveOutputStream(tag, device);
            GstMainLoopThread::shared().invoke([weak, elementName, wanted, device, move] {
                if (auto self = weak.lock())
                    self->soundDeviceMoveEnded(elementName, wanted, device, move);
            });
        },
        BackgroundWork::Devices);
}

void WebRtcSession::soundDeviceMoveEnded(
    const std::string& elementName, const std::string& wanted, const std::string& device, StreamMove move)
{
    Media& media = *m_media;
    media.soundDevicesWaiting.erase(elementName);
    if (media.closed)
        return;
    int& attempts = media.soundDeviceAttempts[elementName];
    if (move == StreamMove::Moved) {
        attempts = 0;
        // A choice made during the move is carried out now.
        if (!settleSoundDevice(elementName, wanted, true))
            applySoundDevice(elementName);
        return;
    }
    // A stream not there yet is waited for up to 10 s; a refusal is asked
    // again a few times, as the server may still be setting the stream up.
    constexpr int kMostAttempts = 100;
    constexpr int kMostRefusals = 10;
    if (++attempts < (move == StreamMove::NoSuchStream ? kMostAttempts : kMostRefusals)) {
        media.soundDevicesWaiting.insert(elementName);
        GstMainLoopThread::shared().addDelayed(100, [weak = weak_from_this(), elementName] {
            if (auto self = weak.lock()) {
                self->m_media->soundDevicesWaiting.erase(elementName);
                self->applySoundDevice(elementName);
            }
        });
        return;
    }
    // Given up: the sound stays where it plays, and the device is not taken
    // for applied, so that choosing it again tries again.
    attempts = 0;
    Log::write("webrtc: the speaker could not be moved to \"" + (device.empty() ? std::string("the default") : device)
        + "\"; it plays on where it was");
    if (!settleSoundDevice(elementName, wanted, false))
        applySoundDevice(elementName);
}

bool WebRtcSession::settleSoundDevice(const std::string& elementName, const std::string& device, bool applied)
{
    Media& media = *m_media;
    std::lock_guard lock(media.mutex);
    if (applied)
        media.soundDevicesApplied[elementName] = device;
    // A later choice waits for its own turn.
    auto found = media.properties.find(std::make_pair(elementName, std::string("device")));
    auto* latest = found == media.properties.end() ? nullptr : std::get_if<std::string>(&found->second);
    if ((latest ? *latest : std::string()) != device)
        return false;
    media.soundDevicesPending.erase(elementName);
    return true;
}

bool WebRtcSession::soundDeviceSettled(const std::string& element) const
{
    std::lock_guard lock(m_media->mutex);
    return !m_media->soundDevicesPending.count(element);
}

void WebRtcSession::noteLevel(void* gstMessage)
{
    auto* message = static_cast<GstMessage*>(gstMessage);
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "level") || !GST_MESSAGE_SRC(message))
        return;
    // The loudest channel's root mean square, in dB below full scale.
    const GValue* rms = gst_structure_get_value(structure, "rms");
    // The element reports its channels in the older value array.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!rms || G_VALUE_TYPE(rms) != g_value_array_get_type())
        return;
    auto* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
    double loudest = -200;
    for (guint i = 0; channels && i < channels->n_values; ++i)
        loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(channels, i)));
    G_GNUC_END_IGNORE_DEPRECATIONS
    std::lock_guard lock(m_media->mutex);
    m_media->levels[GST_OBJECT_NAME(GST_MESSAGE_SRC(message))] = loudest;
}

std::optional<double> WebRtcSession::level(const std::string& element) const
{
    std::lock_guard lock(m_media->mutex);
    auto found = m_media->levels.find(element);
    return found == m_media->levels.end() ? std::nullopt : std::optional<double>(found->second);
}

IncomingVideoSteps WebRtcSession::incomingVideoSteps() const { return m_media->videoCounters.snapshot(); }

void WebRtcSession::pushFrame(const std::string& name, std::shared_ptr<const VideoFrame> frame, int frameRate)
{
    auto found = m_media->appSources.find(name);
    if (found == m_media->appSources.end() || !frame || frame->width <= 0 || frame->height <= 0
        || frame->pixels.size() != static_cast<std::size_t>(frame->width) * frame->height)
        return;
    gsize size = frame->pixels.size() * sizeof(std::uint32_t);
    auto* data = const_cast<std::uint32_t*>(frame->pixels.data());
    auto* holder = new std::shared_ptr<const VideoFrame>(std::move(frame));
    const VideoFrame& held = **holder;
    // Released by whichever of the pipeline's threads drops the buffer last.
    handingOver(holder);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, size, 0, size, holder,
        [](gpointer held) {
            handedOver(held);
            delete static_cast<std::shared_ptr<const VideoFrame>*>(held);
        });
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, held.width,
        "height", G_TYPE_INT, held.height, "framerate", GST_TYPE_FRACTION, std::max(1, frameRate), 1,
        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_app_src_push_sample(GST_APP_SRC(found->second), sample);
    gst_sample_unref(sample);
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
}

void WebRtcSession::start()
{
    GstMainLoopThread::shared().invoke([self = shared_from_this()] {
        Media& media = *self->m_media;
        if (media.closed)
            return;
        if (gst_element_set_state(media.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            self->fail("the media pipeline did not start");
    });
}

void WebRtcSession::setFailureHandler(std::function<void(std::string)> handler)
{
    GstMainLoopThread::shared().invoke([self = shared_from_this(), handler = std::move(handler)] {
        self->m_media->failureHandler = handler;
        if (!self->m_media->failure.empty() && handler)
            handler(self->m_media->failure);
    });
}

void WebRtcSession::setConnectionStateHandler(std::function<void(std::string, bool)> handler)
{
    GstMainLoopThread::shared().invoke([self = shared_from_this(), handler = std::move(handler)] {
        self->m_media->connectionStateHandler = handler;
    });
}

void WebRtcSession::createOffer(SdpResult done)
{
    GstMainLoopThread::shared().invoke([self = shared_from_this(), done = std::move(done)]() mutable {
        Media& media = *self->m_media;
        if (media.closed)
            return;
        if (!media.failure.empty()) {
            done(std::nullopt, media.failure);
            return;
        }
        GstPromise* promise = loopPromise(self, media,
            [weak = std::weak_ptr(self), done](Media& media, const GstStructure* reply, std::string error) {
                GstWebRTCSessionDescription* offer = nullptr;
                if (error.empty() && reply)
                    gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
                auto session = weak.lock();
                if (!offer || !session) {
                    done(std::nullopt, "making the offer failed: " + (error.empty() ? std::string("no offer") : error));
                    return;
                }
                setLocalAndGather(session, media, offer, done);
            });
        g_signal_emit_by_name(media.webrtc, "create-offer", nullptr, promise);
        gst_promise_unref(promise);
    });
}

void WebRtcSession::acceptOffer(const std::string& offerText, SdpResult done)
{
    GstMainLoopThread::shared().invoke([self = shared_from_this(), offerText, done = std::move(done)]() mutable {
        Media& media = *self->m_media;
        if (media.closed)
            return;
        if (!media.failure.empty()) {
            done(std::nullopt, media.failure);
            return;
        }
        std::string error;
        GstWebRTCSessionDescription* offer = parseDescription(offerText, GST_WEBRTC_SDP_TYPE_OFFER, error);
        if (!offer) {
            done(std::nullopt, error);
            return;
        }
        {
            std::lock_guard lock(media.mutex);
            media.smallerVideoStreams = smallerStreamSsrcs(offerText);
        }
        GstPromise* promise = loopPromise(self, media,
            [weak = std::weak_ptr(self), done](Media& media, const GstStructure*, std::string error) {
                if (!error.empty()) {
                    done(std::nullopt, "the offer was refused: " + error);
                    return;
                }
                GstPromise* answerPromise = loopPromise(weak.lock(), media,
                    [weak, done](Media& media, const GstStructure* reply, std::string error) {
                        GstWebRTCSessionDescription* answer = nullptr;
                        if (error.empty() && reply)
                            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
                        auto session = weak.lock();
                        if (!answer || !session) {
                            done(std::nullopt,
                                "making the answer failed: " + (error.empty() ? std::string("no answer") : error));
                            return;
                        }
                        setLocalAndGather(session, media, answer, done);
                    });
                g_signal_emit_by_name(media.webrtc, "create-answer", nullptr, answerPromise);
                gst_promise_unref(answerPromise);
            });
        g_signal_emit_by_name(media.webrtc, "set-remote-description", offer, promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(offer);
    });
}

void WebRtcSession::setAnswer(const std::string& answerText, ErrorResult done)
{
    GstMainLoopThread::shared().invoke([self = shared_from_this(), answerText, done = std::move(done)]() mutable {
        Media& media = *self->m_media;
        if (media.closed)
            return;
        if (!media.failure.empty()) {
            done(media.failure);
            return;
        }
        std::string error;
        GstWebRTCSessionDescription* answer = parseDescription(answerText, GST_WEBRTC_SDP_TYPE_ANSWER, error);
        if (!answer) {
            done(error);
            return;
        }
        GstPromise* promise = loopPromise(self, media, [done](Media&, const GstStructure*, std::string error) {
            if (error.empty())
                done(std::nullopt);
            else
                done("the answer was refused: " + error);
        });
        g_signal_emit_by_name(media.webrtc, "set-remote-description", answer, promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(answer);
    });
}

void WebRtcSession::requestCounters(std::function<void(WebRtcCounters)> done)
{
    GstMainLoopThread::shared().invoke([self = shared_from_this(), done = std::move(done)]() mutable {
        Media& media = *self->m_media;
        if (media.closed)
            return;
        GstPromise* promise = loopPromise(self, media, [done](Media& media, const GstStructure* reply, std::string) {
            WebRtcCounters counters;
            GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            g_object_get(media.webrtc, "connection-state", &state, nullptr);
            counters.connected = state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
            if (reply)
                addStatsCounters(reply, counters);
            done(counters);
        });
        g_signal_emit_by_name(media.webrtc, "get-stats", nullptr, promise);
        gst_promise_unref(promise);
    });
}

void WebRtcSession::close()
{
    GstMainLoopThread::shared().invoke([self = shared_from_this()] { self->closeOnLoop(); });
}

void WebRtcSession::closeOnLoop()
{
    Media& media = *m_media;
    if (media.closed)
        return;
    media.closed = true;
    media.gatheringWaiters.clear();
    media.failureHandler = nullptr;
    media.connectionStateHandler = nullptr;
    if (media.gatheringTimeout) {
        GstMainLoopThread::shared().removeSource(media.gatheringTimeout);
        media.gatheringTimeout = 0;
    }
    if (media.busWatch) {
        g_source_destroy(media.busWatch);
        g_source_unref(media.busWatch);
        media.busWatch = nullptr;
    }
    // Joins the pipeline's streaming threads and stops webrtcbin's own,
    // whatever step (a certificate, a handshake) it is in.
    gst_element_set_state(media.pipeline, GST_STATE_NULL);
    GstMainLoopThread::shared().pipelineStopped(std::exchange(media.tracked, 0));
}

} // namespace platform
