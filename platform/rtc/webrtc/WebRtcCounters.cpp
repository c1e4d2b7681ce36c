/*
 * Folds one webrtcbin statistics reply into WebRtcCounters by visiting each entry of the reply and
 * picking fields by the entry's stats type. Byte and packet counts add up across entries, while
 * jitter, loss fraction and round-trip time keep the largest value seen. A peer with several RTP
 * streams therefore gets its traffic summed and its worst stream's quality figures. The connected
 * flag is not touched here.
 */
#include "platform/rtc/webrtc/WebRtcCounters.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// A missing field, or one of a type not listed, gives 0, so it adds nothing to a sum.
std::int64_t integerField(const GstStructure* stats, const char* name)
{
    const GValue* value = gst_structure_get_value(stats, name);
    if (!value)
        return 0;
    switch (G_VALUE_TYPE(value)) {
    case G_TYPE_UINT64:
        return static_cast<std::int64_t>(g_value_get_uint64(value));
    case G_TYPE_INT64:
        return g_value_get_int64(value);
    case G_TYPE_UINT:
        return g_value_get_uint(value);
    case G_TYPE_INT:
        return g_value_get_int(value);
    default:
        return 0;
    }
}

std::optional<double> doubleField(const GstStructure* stats, const char* name)
{
    double value = 0;
    if (gst_structure_get_double(stats, name, &value))
        return value;
    return std::nullopt;
}

// Returning TRUE keeps gst_structure_foreach going, so entries that are not structures or lack a
// type are skipped rather than ending the walk.
gboolean addOneStatsEntry(GQuark, const GValue* value, gpointer data)
{
    auto& counters = *static_cast<WebRtcCounters*>(data);
    if (!GST_VALUE_HOLDS_STRUCTURE(value))
        return TRUE;
    const GstStructure* stats = gst_value_get_structure(value);
    GstWebRTCStatsType type {};
    if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
        return TRUE;
    switch (type) {
    case GST_WEBRTC_STATS_OUTBOUND_RTP:
        counters.bytesSent += integerField(stats, "bytes-sent");
        break;
    case GST_WEBRTC_STATS_INBOUND_RTP:
        counters.bytesReceived += integerField(stats, "bytes-received");
        counters.packetsReceived += integerField(stats, "packets-received");
        // A negative lost count is held at 0, so it cannot reduce the total.
        counters.packetsLost += std::max<std::int64_t>(0, integerField(stats, "packets-lost"));
        if (auto jitter = doubleField(stats, "jitter"))
            counters.jitterSeconds = std::max(counters.jitterSeconds, *jitter);
        break;
    case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
        if (auto lost = doubleField(stats, "fraction-lost"))
            counters.fractionLost = std::max(counters.fractionLost, *lost);
        if (auto roundTrip = doubleField(stats, "round-trip-time"))
            counters.roundTripSeconds = std::max(counters.roundTripSeconds, *roundTrip);
        if (auto jitter = doubleField(stats, "jitter"))
            counters.jitterSeconds = std::max(counters.jitterSeconds, *jitter);
        break;
    default:
        break;
    }
    return TRUE;
}

} // namespace

void addStatsCounters(const void* gstStatsReply, WebRtcCounters& counters)
{
    // A null reply leaves the counters as they were.
    if (gstStatsReply)
        gst_structure_foreach(static_cast<const GstStructure*>(gstStatsReply), addOneStatsEntry, &counters);
}

} // namespace platform
