#include "platform/rtc/webrtc/CameraCapture.h"

#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"
#include "platform/rtc/webrtc/GstVideoFrames.h"

#include <gst/gst.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

struct CameraCapture::Device {
    GstElement* pipeline { nullptr };
    GSource* busWatch { nullptr };

    ~Device()
    {
        if (busWatch) {
            g_source_destroy(busWatch);
            g_source_unref(busWatch);
        }
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

namespace {

// The first video device node, empty when the machine has none.
std::string firstVideoDevice()
{
    std::error_code error;
    std::vector<std::string> devices;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) == 0)
            devices.push_back(entry.path().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices.empty() ? std::string() : devices.front();
}

std::shared_ptr<VideoFrame> renderPattern(const PublisherSettings& settings)
{
    auto frame = std::make_shared<VideoFrame>();
    frame->width = std::max(2, static_cast<int>(settings.dimensions.width));
    frame->height = std::max(2, static_cast<int>(settings.dimensions.height));
    frame->pixels.resize(static_cast<std::size_t>(frame->width) * frame->height);
    Size size { static_cast<double>(frame->width), static_cast<double>(frame->height) };
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            frame->pixels[static_cast<std::size_t>(y) * frame->width + x]
                = CameraTestPattern::framePixel(settings.uid, size, x, y);
    return frame;
}

} // namespace

CameraCapture::CameraCapture(const PublisherSettings& settings, FrameSink sink)
    : m_settings(settings)
    , m_sink(std::move(sink))
{
    m_settings.frameRate = std::clamp(m_settings.frameRate, 1, 60);
}

CameraCapture::~CameraCapture() = default;

std::shared_ptr<CameraCapture> CameraCapture::start(const PublisherSettings& settings, FrameSink sink)
{
    std::shared_ptr<CameraCapture> camera(new CameraCapture(settings, std::move(sink)));
    std::string device = firstVideoDevice();
    GstMainLoopThread::shared().invoke([camera, device] {
        if (camera->m_stopped)
            return;
        if (device.empty() || !camera->startDevice(device))
            camera->startTestPattern();
    });
    return camera;
}

void CameraCapture::deliver(std::shared_ptr<VideoFrame> frame)
{
    if (!m_stopped)
        m_sink(std::move(frame));
}

bool CameraCapture::startDevice(const std::string& path)
{
    int width = static_cast<int>(m_settings.dimensions.width);
    int height = static_cast<int>(m_settings.dimensions.height);
    std::string description = "v4l2src device=\"" + path + "\" ! videoconvert ! videoscale ! videorate ! "
        "video/x-raw,format=BGRx,width=" + std::to_string(width) + ",height=" + std::to_string(height)
        + ",framerate=" + std::to_string(m_settings.frameRate) + "/1,pixel-aspect-ratio=1/1 ! "
        "appsink name=camera sync=false max-buffers=1 drop=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (error)
        g_error_free(error);
    if (!pipeline)
        return false;
    auto device = std::make_unique<Device>();
    device->pipeline = pipeline;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "camera");
    std::weak_ptr<CameraCapture> weak = weak_from_this();
    attachFrameSink(sink, [weak](std::shared_ptr<const VideoFrame> frame) {
        if (auto camera = weak.lock())
            camera->deliver(std::const_pointer_cast<VideoFrame>(std::move(frame)));
    });
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(pipeline);
    device->busWatch = gst_bus_create_watch(bus);
    gst_object_unref(bus);
    g_source_set_callback(device->busWatch,
        G_SOURCE_FUNC(+[](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                if (auto camera = static_cast<std::weak_ptr<CameraCapture>*>(data)->lock())
                    camera->deviceFailed();
            }
            return G_SOURCE_CONTINUE;
        }),
        new std::weak_ptr<CameraCapture>(weak), [](gpointer data) { delete static_cast<std::weak_ptr<CameraCapture>*>(data); });
    g_source_attach(device->busWatch, static_cast<GMainContext*>(GstMainLoopThread::shared().context()));

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
    return true;
}

void CameraCapture::deviceFailed()
{
    std::unique_ptr<Device> device;
    {
        std::lock_guard lock(m_mutex);
        device = std::move(m_device);
    }
    // The device's pipeline stops here, on the loop thread; the test pattern takes over.
    device.reset();
    if (!m_stopped)
        startTestPattern();
}

void CameraCapture::startTestPattern()
{
    std::weak_ptr<CameraCapture> weak = weak_from_this();
    std::shared_ptr<VideoFrame> pattern;
    auto interval = static_cast<std::uint32_t>(1000 / m_settings.frameRate);
    std::uint32_t timer = GstMainLoopThread::shared().addRepeating(interval, [weak, pattern]() mutable {
        auto camera = weak.lock();
        if (!camera || camera->m_stopped)
            return false;
        // The pattern is drawn once; each frame is a copy the receiver may keep.
        if (!pattern)
            pattern = renderPattern(camera->m_settings);
        camera->deliver(std::make_shared<VideoFrame>(*pattern));
        return true;
    });
    std::lock_guard lock(m_mutex);
    m_patternTimer = timer;
}

void CameraCapture::stop()
{
    if (m_stopped.exchange(true))
        return;
    GstMainLoopThread::shared().invoke([self = shared_from_this()] {
        std::unique_ptr<Device> device;
        std::uint32_t timer = 0;
        {
            std::lock_guard lock(self->m_mutex);
            device = std::move(self->m_device);
            timer = self->m_patternTimer;
            self->m_patternTimer = 0;
        }
        GstMainLoopThread::shared().removeSource(timer);
        device.reset();
    });
}

} // namespace platform
