/*
 * Runs the camera on the shared GLib loop thread. start queues, on that loop, an attempt to open a
 * V4L2 pipeline whose appsink hands frames to the sink; if that fails, it falls back to a
 * repeating timer that hands out one rendered test picture again and again. A bus error closes the
 * device and switches to the pattern. m_mutex guards the device and the timer id, which the loop
 * thread writes and stop's task takes. m_stopped is set once by stop and gates every delivery.
 */
#include "platform/rtc/webrtc/CameraCapture.h"

#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"
#include "platform/rtc/webrtc/GstVideoFrames.h"
#include "platform/rtc/webrtc/VideoCaptureDevices.h"

#include <gst/gst.h>

#include <algorithm>

namespace platform {

// Owns an opened camera's pipeline and bus watch. Destroying it detaches the watch, puts the
// pipeline in NULL and drops it, then removes its tracked entry from the loop thread; an id of 0
// is ignored there.
struct CameraCapture::Device {
    GstElement* pipeline { nullptr };
    GSource* busWatch { nullptr };
    // As the loop thread counts it until it is in NULL.
    std::uint64_t tracked { 0 };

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
        GstMainLoopThread::shared().pipelineStopped(tracked);
    }
};

namespace {

// The node to open: the one chosen when it captures video, else the first
// that does; empty for a test source or a machine without cameras.
std::string captureNode(const std::string& chosen)
{
    if (VideoCaptureDevices::testSourceOf(chosen) != 0)
        return {};
    if (!chosen.empty() && VideoCaptureDevices::captureCardName(chosen))
        return chosen;
    auto devices = VideoCaptureDevices::list();
    // The first listed device is used only when it is a real node and not a test source.
    return devices.empty() || VideoCaptureDevices::testSourceOf(devices.front().id) != 0 ? std::string()
                                                                                         : devices.front().id;
}

std::shared_ptr<VideoFrame> renderPattern(const PublisherSettings& settings, int testSource)
{
    auto frame = std::make_shared<VideoFrame>();
    // Each side is at least 2 pixels, so a zero size still gives a picture.
    frame->width = std::max(2, static_cast<int>(settings.dimensions.width));
    frame->height = std::max(2, static_cast<int>(settings.dimensions.height));
    frame->pixels.resize(static_cast<std::size_t>(frame->width) * frame->height);
    Size size { static_cast<double>(frame->width), static_cast<double>(frame->height) };
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            frame->pixels[static_cast<std::size_t>(y) * frame->width + x]
                = CameraTestPattern::framePixel(settings.uid, size, x, y, RtcVideoSource::Camera, testSource);
    return frame;
}

} // namespace

CameraCapture::CameraCapture(const PublisherSettings& settings, FrameSink sink)
    : m_settings(settings)
    , m_sink(std::move(sink))
{
    // Held in 1..60, so the pattern's interval of 1000 / rate lies between 16 and 1000 ms and
    // never divides by zero.
    m_settings.frameRate = std::clamp(m_settings.frameRate, 1, 60);
}

CameraCapture::~CameraCapture() = default;

std::shared_ptr<CameraCapture> CameraCapture::start(const PublisherSettings& settings, FrameSink sink)
{
    std::shared_ptr<CameraCapture> camera(new CameraCapture(settings, std::move(sink)));
    std::string device = captureNode(settings.cameraDevice);
    // A device that is no test source reads as 0 and so gets test look 1.
    int testSource = std::max(1, VideoCaptureDevices::testSourceOf(settings.cameraDevice));
    // The task holds the camera alive until it runs; a stop called before then has set m_stopped,
    // and nothing is opened.
    GstMainLoopThread::shared().invoke([camera, device, testSource] {
        if (camera->m_stopped)
            return;
        if (device.empty() || !camera->startDevice(device))
            camera->startTestPattern(testSource);
    });
    return camera;
}

void CameraCapture::deliver(std::shared_ptr<const VideoFrame> frame)
{
    if (!m_stopped)
        m_sink(std::move(frame));
}

bool CameraCapture::startDevice(const std::string& path)
{
    int width = static_cast<int>(m_settings.dimensions.width);
    int height = static_cast<int>(m_settings.dimensions.height);
    // The caps fix the settings' size and rate, so videoscale and videorate deliver exactly that.
    // The appsink keeps only the newest buffer and drops the rest.
    std::string description = "v4l2src name=source ! videoconvert ! videoscale ! videorate ! "
        "video/x-raw,format=BGRx,width=" + std::to_string(width) + ",height=" + std::to_string(height)
        + ",framerate=" + std::to_string(m_settings.frameRate) + "/1,pixel-aspect-ratio=1/1 ! "
        "appsink name=camera sync=false max-buffers=1 drop=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    // The error text is discarded; only a null pipeline counts as failure.
    if (error)
        g_error_free(error);
    if (!pipeline)
        return false;
    // From here Device owns the pipeline, so the early return below tears it down through ~Device.
    auto device = std::make_unique<Device>();
    device->pipeline = pipeline;
    // A device still open when the process exits is closed then.
    std::weak_ptr<CameraCapture> weak = weak_from_this();
    // Registered before the pipeline plays, so the exit path can stop it. The callback holds only
    // a weak pointer and does not keep the camera alive.
    device->tracked = GstMainLoopThread::shared().addPipeline([weak] {
        if (auto camera = weak.lock())
            camera->closeDevice();
    });
    // The path goes in as a property, never through the pipeline's text.
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "device", path.c_str(), nullptr);
    gst_object_unref(source);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "camera");
    attachFrameSink(sink, [weak](std::shared_ptr<const VideoFrame> frame) {
        if (auto camera = weak.lock())
            camera->deliver(std::move(frame));
    });
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(pipeline);
    device->busWatch = gst_bus_create_watch(bus);
    gst_object_unref(bus);
    // The watch's data is a heap copy of the weak pointer, deleted by the destroy notify when
    // ~Device destroys the watch.
    g_source_set_callback(device->busWatch,
        G_SOURCE_FUNC(+[](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                if (auto camera = static_cast<std::weak_ptr<CameraCapture>*>(data)->lock())
                    camera->deviceFailed();
            }
            return G_SOURCE_CONTINUE;
        }),
        new std::weak_ptr<CameraCapture>(weak), [](gpointer data) { delete static_cast<std::weak_ptr<CameraCapture>*>(data); });
    // Attached to the loop's context, so bus errors are handled on the loop thread, as
    // deviceFailed requires.
    g_source_attach(device->busWatch, static_cast<GMainContext*>(GstMainLoopThread::shared().context()));

    // On failure the unique_ptr dies here, undoing the watch and the tracking, and start falls
    // back to the pattern.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    // Under the lock because stop's task takes m_device under the same lock.
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
    return true;
}

void CameraCapture::deviceFailed()
{
    // The test pattern takes over.
    closeDevice();
    // A stop that came meanwhile keeps the pattern off.
    if (!m_stopped)
        startTestPattern(1);
}

void CameraCapture::closeDevice()
{
    // The device is moved out under the lock and destroyed after it is released, so ~Device, which
    // calls pipelineStopped and takes the loop's own mutex, never runs while m_mutex is held.
    std::unique_ptr<Device> device;
    {
        std::lock_guard lock(m_mutex);
        device = std::move(m_device);
    }
    // The device's pipeline stops here, on the loop thread.
    device.reset();
}

void CameraCapture::startTestPattern(int testSource)
{
    std::weak_ptr<CameraCapture> weak = weak_from_this();
    // Empty until the first tick. The mutable lambda keeps its own copy, so the pattern is
    // rendered once on the loop thread and later ticks reuse it.
    std::shared_ptr<const VideoFrame> pattern;
    // For example, 30 frames a second gives 1000 / 30 = 33 ms.
    auto interval = static_cast<std::uint32_t>(1000 / m_settings.frameRate);
    std::uint32_t timer = GstMainLoopThread::shared().addRepeating(interval, [weak, pattern, testSource]() mutable {
        auto camera = weak.lock();
        // Returning false removes the timer source.
        if (!camera || camera->m_stopped)
            return false;
        // The pattern is drawn once and every frame is that one picture.
        if (!pattern)
            pattern = renderPattern(camera->m_settings, testSource);
        camera->deliver(pattern);
        return true;
    });
    std::lock_guard lock(m_mutex);
    m_patternTimer = timer;
}

void CameraCapture::stop()
{
    // Later calls return at once, so the teardown is queued only once.
    if (m_stopped.exchange(true))
        return;
    // shared_from_this keeps the camera alive until the task runs on the loop thread, where the
    // device and timer were set up.
    GstMainLoopThread::shared().invoke([self = shared_from_this()] {
        std::unique_ptr<Device> device;
        std::uint32_t timer = 0;
        {
            std::lock_guard lock(self->m_mutex);
            device = std::move(self->m_device);
            timer = self->m_patternTimer;
            self->m_patternTimer = 0;
        }
        // A timer id of 0, when no pattern was started, is ignored by removeSource.
        GstMainLoopThread::shared().removeSource(timer);
        device.reset();
    });
}

} // namespace platform
