#include "platform/rtc/janus/MediaDeviceList.h"

#include <algorithm>
#include <optional>
#include <string>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// The card name of a device that captures video, or nothing (metadata
// nodes and output devices share the /dev/video names).
std::optional<std::string> captureCardName(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability {};
    bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return std::nullopt;
    const char* card = reinterpret_cast<const char*>(capability.card);
    return std::string(card, strnlen(card, sizeof capability.card));
}

std::vector<RtcDeviceInfo> cameras()
{
    std::vector<RtcDeviceInfo> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0)
            continue;
        if (auto card = captureCardName(entry.path().string()))
            found.push_back({ RtcDeviceType::VideoCapture, entry.path().string(), *card });
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.deviceId < b.deviceId; });
    if (found.empty())
        found.push_back({ RtcDeviceType::VideoCapture, MediaDeviceList::kDefaultId, "Test pattern" });
    return found;
}

} // namespace

std::vector<RtcDeviceInfo> MediaDeviceList::devices(RtcDeviceType type)
{
    switch (type) {
    case RtcDeviceType::VideoCapture:
        return cameras();
    case RtcDeviceType::AudioRecording:
        return { { type, kDefaultId, "Default microphone" } };
    case RtcDeviceType::AudioPlayout:
        return { { type, kDefaultId, "Default speaker" } };
    case RtcDeviceType::VideoRender:
        return { { type, kDefaultId, "Default renderer" } };
    }
    return {};
}

} // namespace platform
