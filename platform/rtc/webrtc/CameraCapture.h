#pragma once

#include "platform/rtc/webrtc/PublisherSettings.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The publisher's camera: the settings' V4L2 device (the first one when none
// is named) when it is one that captures video, otherwise (or once the
// device fails) the user's test pattern at the settings' size and frame
// rate, in the look of the test source named. Pictures go to the sink on the GLib loop thread or a
// streaming thread, never on the main thread. They are shared and never
// change: the test pattern is one picture handed out again and again.
class CameraCapture : public std::enable_shared_from_this<CameraCapture> {
public:
    using FrameSink = std::function<void(std::shared_ptr<const VideoFrame>)>;

    static std::shared_ptr<CameraCapture> start(const PublisherSettings& settings, FrameSink sink);
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // No picture reaches the sink once the loop thread has handled the stop,
    // and the device is closed then.
    void stop();

    const PublisherSettings& settings() const { return m_settings; }

    struct Device;

private:
    CameraCapture(const PublisherSettings& settings, FrameSink sink);
    bool startDevice(const std::string& path);
    void startTestPattern(int testSource);
    // Loop thread: the device stopped with an error.
    void deviceFailed();
    // Loop thread: stops the device's pipeline, if one runs.
    void closeDevice();
    void deliver(std::shared_ptr<const VideoFrame> frame);

    PublisherSettings m_settings;
    FrameSink m_sink;
    std::atomic<bool> m_stopped { false };
    std::mutex m_mutex;
    std::uint32_t m_patternTimer { 0 };
    std::unique_ptr<Device> m_device;
};

} // namespace platform
