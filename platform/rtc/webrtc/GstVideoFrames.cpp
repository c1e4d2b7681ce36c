#include "platform/rtc/webrtc/GstVideoFrames.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace platform {

namespace {

// A buffer mapped for reading, and referenced, for as long as this lives.
struct MappedPicture {
    GstVideoFrame frame {};
    bool mapped { false };

    MappedPicture() = default;
    MappedPicture(const MappedPicture&) = delete;
    MappedPicture& operator=(const MappedPicture&) = delete;
    ~MappedPicture()
    {
        if (mapped)
            gst_video_frame_unmap(&frame);
    }
};

// A decoded picture left where the decoder wrote it: the frame's planes
// point into the buffer, which stays mapped until the last holder of the
// frame lets go, so the picture is converted once, straight into a view.
std::shared_ptr<const VideoFrame> planarFrame(GstVideoInfo& info, GstBuffer* buffer)
{
    auto picture = std::make_shared<MappedPicture>();
    picture->mapped = gst_video_frame_map(&picture->frame, &info, buffer, GST_MAP_READ);
    if (!picture->mapped)
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = GST_VIDEO_FRAME_WIDTH(&picture->frame);
    frame->height = GST_VIDEO_FRAME_HEIGHT(&picture->frame);
    VideoPlanes planes;
    for (guint plane = 0; plane < 3; ++plane) {
        planes.data[plane] = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture->frame, plane));
        planes.stride[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(&picture->frame, plane);
    }
    // The colours the stream declares; a standard other than these two is
    // taken as BT.601, the one of standard-definition video.
    const GstVideoColorimetry& colorimetry = GST_VIDEO_INFO_COLORIMETRY(&info);
    planes.colours = YuvColours::of(
        colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT709, colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255);
    planes.owner = std::move(picture);
    frame->planes = std::move(planes);
    return frame;
}

} // namespace

std::shared_ptr<const VideoFrame> videoFrameFromSample(void* gstSample)
{
    auto* sample = static_cast<GstSample*>(gstSample);
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return nullptr;
    if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420)
        return planarFrame(info, buffer);
    if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx && GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRA)
        return nullptr;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ))
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame->height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    frame->pixels.resize(static_cast<std::size_t>(frame->width) * frame->height);
    const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    std::size_t rowBytes = static_cast<std::size_t>(frame->width) * 4;
    // BGRA is taken as it is: the converters here give opaque alpha. BGRx
    // bytes read as a little-endian word are 0xxxRRGGBB: only the alpha
    // byte needs setting.
    bool opaque = GST_VIDEO_FRAME_FORMAT(&mapped) == GST_VIDEO_FORMAT_BGRA;
    if (opaque && static_cast<std::size_t>(stride) == rowBytes)
        std::memcpy(frame->pixels.data(), data, rowBytes * frame->height);
    else
        for (int y = 0; y < frame->height; ++y) {
            std::uint32_t* row = frame->pixels.data() + static_cast<std::size_t>(y) * frame->width;
            std::memcpy(row, data + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
            if (!opaque)
                for (int x = 0; x < frame->width; ++x)
                    row[x] |= 0xFF000000u;
        }
    gst_video_frame_unmap(&mapped);
    return frame;
}

namespace {

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    if (auto frame = videoFrameFromSample(sample))
        (*static_cast<GstFrameSink*>(data))(std::move(frame));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

void attachFrameSink(void* gstElement, GstFrameSink sink)
{
    auto* element = static_cast<GstElement*>(gstElement);
    if (!GST_IS_APP_SINK(element))
        return;
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(element), &callbacks, new GstFrameSink(std::move(sink)),
        [](gpointer data) { delete static_cast<GstFrameSink*>(data); });
}

} // namespace platform
