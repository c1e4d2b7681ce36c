/*
 * Measures the processor cost of decoding VP8 on its own, with no network or peers.
 * measureBareDecode first encodes one key-frame interval of the camera test pattern, each frame
 * stamped with its capture time, through an appsrc, vp8enc and appsink pipeline. It then feeds
 * those encoded frames round and round into a second appsrc, vp8dec and appsink pipeline. Both
 * pipelines are driven on the calling thread, one buffer pushed and one sample pulled at a time.
 * After an untimed warm-up pass, the process's processor time over the timed frames gives
 * milliseconds per frame and percent of one core.
 */
#include "bench/support/BareVideoDecode.h"

#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/webrtc/FrameTimeStamp.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <sys/resource.h>

#include <cstring>
#include <vector>

namespace bench {

namespace {

// Owns a parsed pipeline and its elements named "source" and "sink"; gst_bin_get_by_name returns
// referenced elements, so the destructor unrefs them.
struct Pipeline {
    GstElement* element { nullptr };
    GstElement* source { nullptr };
    GstElement* sink { nullptr };

    // gst_parse_launch can return an element and still set an error, so the message is kept either
    // way and the element is checked on its own.
    Pipeline(const std::string& description, std::string& error)
    {
        GError* failure = nullptr;
        element = gst_parse_launch(description.c_str(), &failure);
        if (failure) {
            error = failure->message;
            g_error_free(failure);
        }
        if (!element)
            return;
        source = gst_bin_get_by_name(GST_BIN(element), "source");
        sink = gst_bin_get_by_name(GST_BIN(element), "sink");
    }
    ~Pipeline()
    {
        if (source)
            gst_object_unref(source);
        if (sink)
            gst_object_unref(sink);
        if (element) {
            // The pipeline goes to the NULL state before its last unref, so its streaming threads
            // stop first.
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        }
    }
    bool ready() const { return element && source && sink; }
    bool play() const { return gst_element_set_state(element, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }
};

// Copies `size` bytes into a new buffer; gst_app_src_push_buffer takes ownership of it.
GstBuffer* bufferOf(const void* data, std::size_t size, GstClockTime pts, GstClockTime duration)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, data, size);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    return buffer;
}

// User plus system time of the whole process, so the pipelines' own threads count as well.
double processorSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The pattern frames stamped with the capture time, encoded with the
// publisher's settings for realtime VP8; empty on failure.
std::vector<std::vector<std::uint8_t>> encode(const CameraStream& stream, int frames, std::string& error)
{
    std::string size = "width=" + std::to_string(stream.width) + ",height=" + std::to_string(stream.height)
        + ",framerate=" + std::to_string(stream.frameRate) + "/1";
    Pipeline pipeline("appsrc name=source format=time caps=video/x-raw,format=BGRA," + size
            + " ! videoconvert ! video/x-raw,format=I420 ! vp8enc deadline=1 cpu-used=8 end-usage=cbr lag-in-frames=0"
              " threads=1 error-resilient=partitions target-bitrate="
            + std::to_string(stream.bitrateKbps * 1000) + " keyframe-max-dist=" + std::to_string(stream.frameRate * 2)
            + " dropframe-threshold=0 ! appsink name=sink sync=false",
        error);
    std::vector<std::vector<std::uint8_t>> encoded;
    if (!pipeline.ready() || !pipeline.play()) {
        if (error.empty())
            error = "the encoding pipeline did not start";
        return encoded;
    }
    platform::VideoFrame pattern;
    pattern.width = stream.width;
    pattern.height = stream.height;
    // One element per pixel; the push below counts four bytes for each.
    pattern.pixels.resize(static_cast<std::size_t>(stream.width) * stream.height);
    platform::Size frameSize { static_cast<double>(stream.width), static_cast<double>(stream.height) };
    for (int y = 0; y < stream.height; ++y)
        for (int x = 0; x < stream.width; ++x)
            pattern.pixels[static_cast<std::size_t>(y) * stream.width + x] = platform::CameraTestPattern::framePixel(
                stream.uid, frameSize, x, y, platform::RtcVideoSource::Camera, 1);
    // For example, 30 frames per second gives a duration of 33,333,333 nanoseconds.
    GstClockTime duration = GST_SECOND / static_cast<GstClockTime>(stream.frameRate);
    std::int64_t start = platform::FrameTimeStamp::nowMillis();
    for (int i = 0; i < frames; ++i) {
        platform::VideoFrame frame = pattern;
        // Stamps advance in whole milliseconds by integer division: at 30 frames per second, frame
        // 2 is stamped start plus 66.
        platform::FrameTimeStamp::draw(frame, start + i * 1000 / stream.frameRate);
        gst_app_src_push_buffer(GST_APP_SRC(pipeline.source),
            bufferOf(frame.pixels.data(), frame.pixels.size() * 4, static_cast<GstClockTime>(i) * duration, duration));
        // One in, one out: the encoder has no look-ahead.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.sink), 5 * GST_SECOND);
        // A single missing output discards everything encoded so far, so the caller sees an empty
        // result and the error.
        if (!sample) {
            error = "the encoder gave no frame";
            return {};
        }
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // A sample whose buffer cannot be mapped is skipped, so fewer frames than asked for can
        // come back.
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            encoded.emplace_back(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    return encoded;
}

} // namespace

std::optional<BareDecodeCost> measureBareDecode(const CameraStream& stream, int frames, std::string& error)
{
    gst_init(nullptr, nullptr);
    // One key-frame interval of distinct frames, played over and over.
    auto encoded = encode(stream, stream.frameRate * 2, error);
    if (encoded.empty())
        return std::nullopt;
    Pipeline pipeline("appsrc name=source format=time caps=video/x-vp8,width=" + std::to_string(stream.width)
            + ",height=" + std::to_string(stream.height) + ",framerate=" + std::to_string(stream.frameRate)
            + "/1 ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false",
        error);
    if (!pipeline.ready() || !pipeline.play()) {
        if (error.empty())
            error = "the decoding pipeline did not start";
        return std::nullopt;
    }
    GstClockTime duration = GST_SECOND / static_cast<GstClockTime>(stream.frameRate);
    auto decodeOne = [&](int i) {
        // Presentation times keep rising while the bytes repeat: with 60 encoded frames, i = 61
        // replays frame 1 stamped at 61 durations.
        const auto& bytes = encoded[static_cast<std::size_t>(i) % encoded.size()];
        gst_app_src_push_buffer(GST_APP_SRC(pipeline.source),
            bufferOf(bytes.data(), bytes.size(), static_cast<GstClockTime>(i) * duration, duration));
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.sink), 5 * GST_SECOND);
        if (sample)
            gst_sample_unref(sample);
        return sample != nullptr;
    };
    // The first interval warms the decoder and its pools up, untimed.
    int warmUp = static_cast<int>(encoded.size());
    for (int i = 0; i < warmUp; ++i)
        if (!decodeOne(i)) {
            error = "the decoder gave no picture";
            return std::nullopt;
        }
    // Only the frames after the warm-up are timed, so pool and decoder setup costs are left out.
    double before = processorSeconds();
    for (int i = warmUp; i < warmUp + frames; ++i)
        if (!decodeOne(i)) {
            error = "the decoder gave no picture";
            return std::nullopt;
        }
    double spent = processorSeconds() - before;
    BareDecodeCost cost;
    cost.frames = frames;
    cost.millisPerFrame = spent * 1000 / frames;
    // Milliseconds per frame times frames per second is processor milliseconds per second;
    // dividing by 10 turns that into percent. For example, 2 ms at 30 frames per second gives 6
    // percent.
    cost.percentOfCore = cost.millisPerFrame * stream.frameRate / 10;
    return cost;
}

} // namespace bench
