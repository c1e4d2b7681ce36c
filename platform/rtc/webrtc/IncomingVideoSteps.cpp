/*
 * Counts how far an incoming video branch has got, using pad probes that add to atomic counters
 * from the streaming threads. The RTP pad's probes count packets and the key-frame requests
 * passing upstream. Probes on the first video decoder count the frames going in (and the key
 * frames among them), count the pictures coming out and note their size. A probe on one sink of
 * the branch counts arrivals there. snapshot copies the counters into an IncomingVideoSteps, and
 * describe turns that into one line of text.
 */
#include "platform/rtc/webrtc/IncomingVideoSteps.h"

#include <gst/gst.h>
#include <gst/video/video.h>

namespace platform {

std::string IncomingVideoSteps::describe() const
{
    std::string text = std::to_string(packets) + " packets, " + std::to_string(frames) + " frames ("
        + std::to_string(keyFrames) + " key), " + std::to_string(pictures) + " pictures";
    // The size is left out until a caps event on the decoder's output has given one.
    if (width > 0 && height > 0)
        text += " " + std::to_string(width) + "x" + std::to_string(height);
    text += " (" + std::to_string(atSink) + " at the sink, " + std::to_string(handedOver) + " handed over, "
        + std::to_string(taken) + " taken)";
    return text + ", " + std::to_string(keyFrameRequests) + " key frames asked";
}

namespace {

// Searches nested bins too and answers the first video decoder with a reference of its own, which
// the caller must unref. Answers null when `branch` is not a bin or holds no decoder. The walk
// stops at the first iterator answer other than OK.
GstElement* firstVideoDecoder(GstElement* branch)
{
    if (!GST_IS_BIN(branch))
        return nullptr;
    GstElement* found = nullptr;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(branch));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_IS_VIDEO_DECODER(element))
            found = GST_ELEMENT(gst_object_ref(element));
        // Resetting drops the item's reference before the next item; the decoder that was found
        // keeps the reference taken above.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return found;
}

// The callback is moved to the heap and deleted by the destroy notify when the probe goes. The
// probe always answers OK, so every buffer and event passes on unchanged.
template<typename Callback>
void addProbe(GstPad* pad, GstPadProbeType type, Callback callback)
{
    // The counters outlive the pipeline, so the probe holds a plain pointer.
    gst_pad_add_probe(
        pad, type,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            (*static_cast<Callback*>(data))(info);
            return GST_PAD_PROBE_OK;
        },
        new Callback(std::move(callback)), [](gpointer data) { delete static_cast<Callback*>(data); });
}

bool isKeyFrameRequest(GstEvent* event)
{
    return event && gst_video_event_is_force_key_unit(event);
}

} // namespace

void IncomingVideoCounters::attach(void* rtpPadPointer, void* branchPointer)
{
    auto* rtpPad = static_cast<GstPad*>(rtpPadPointer);
    // One probe takes both single buffers and buffer lists; a list of 5 packets adds 5.
    addProbe(rtpPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [this](GstPadProbeInfo* info) {
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                m_packets += gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
            else
                ++m_packets;
        });
    // Key-frame requests travel upstream from the decoder towards the sender, so they are counted
    // as they pass the RTP pad.
    addProbe(rtpPad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, [this](GstPadProbeInfo* info) {
        if (isKeyFrameRequest(GST_PAD_PROBE_INFO_EVENT(info)))
            ++m_keyFrameRequests;
    });
    GstElement* decoder = firstVideoDecoder(static_cast<GstElement*>(branchPointer));
    // Without a decoder, only the packet and key-frame-request counters ever move; the rest stay
    // 0.
    if (!decoder)
        return;
    if (GstPad* input = gst_element_get_static_pad(decoder, "sink")) {
        addProbe(input, GST_PAD_PROBE_TYPE_BUFFER, [this](GstPadProbeInfo* info) {
            ++m_frames;
            // A buffer without the delta-unit flag is counted as a key frame.
            if (!GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT))
                ++m_keyFrames;
        });
        gst_object_unref(input);
    }
    if (GstPad* output = gst_element_get_static_pad(decoder, "src")) {
        addProbe(output, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            [this](GstPadProbeInfo* info) {
                if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                    ++m_pictures;
                    return;
                }
                GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
                // Only caps events carry the size. A later caps event overwrites the size, so the
                // snapshot shows the latest one.
                if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
                    return;
                GstCaps* caps = nullptr;
                gst_event_parse_caps(event, &caps);
                GstVideoInfo video;
                if (caps && gst_video_info_from_caps(&video, caps)) {
                    m_width = GST_VIDEO_INFO_WIDTH(&video);
                    m_height = GST_VIDEO_INFO_HEIGHT(&video);
                }
            });
        gst_object_unref(output);
    }
    gst_object_unref(decoder);
    GstElement* sink = nullptr;
    // Only the first sink the iterator yields gets a probe; with several sinks, m_atSink counts
    // arrivals at that one alone.
    GstIterator* elements = gst_bin_iterate_sinks(GST_BIN(branchPointer));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(elements, &item) == GST_ITERATOR_OK)
        sink = GST_ELEMENT(gst_object_ref(g_value_get_object(&item)));
    g_value_unset(&item);
    gst_iterator_free(elements);
    if (sink) {
        if (GstPad* input = gst_element_get_static_pad(sink, "sink")) {
            addProbe(input, GST_PAD_PROBE_TYPE_BUFFER, [this](GstPadProbeInfo*) { ++m_atSink; });
            gst_object_unref(input);
        }
        gst_object_unref(sink);
    }
}

// Each counter is read on its own, so the values in one snapshot may come from slightly different
// moments.
IncomingVideoSteps IncomingVideoCounters::snapshot() const
{
    IncomingVideoSteps steps;
    steps.packets = m_packets;
    steps.frames = m_frames;
    steps.keyFrames = m_keyFrames;
    steps.pictures = m_pictures;
    steps.atSink = m_atSink;
    steps.keyFrameRequests = m_keyFrameRequests;
    steps.width = m_width;
    steps.height = m_height;
    return steps;
}

} // namespace platform
