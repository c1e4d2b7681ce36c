/*
 * Finds the cameras by scanning /dev and querying each video node's V4L2 capabilities, keeping
 * only nodes that capture video, and falls back to numbered test-source ids when none qualify.
 * list asks captureCardName about every entry, and testSourceOf parses the ids that the fallback
 * makes. Nothing is cached: each call opens and queries the nodes again.
 */
#include "platform/rtc/webrtc/VideoCaptureDevices.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

bool isVideoNodePath(const std::string& path)
{
    std::filesystem::path node(path);
    // A prefix test on the file name directly under /dev: "/dev/video0" passes, and so does
    // "/dev/videoX"; "/dev/v4l/by-id/..." fails because its parent is not /dev.
    return node.parent_path() == "/dev" && node.filename().string().rfind("video", 0) == 0;
}

} // namespace

std::optional<std::string> VideoCaptureDevices::captureCardName(const std::string& path)
{
    if (!isVideoNodePath(path))
        return std::nullopt;
    // Opened only to be queried and closed at once; O_NONBLOCK keeps the open from waiting on the
    // device.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability {};
    bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    // When the driver reports V4L2_CAP_DEVICE_CAPS, device_caps describes this node alone while
    // capabilities covers the whole device, so a metadata node of a camera is rejected here even
    // though its device captures.
    std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return std::nullopt;
    const char* card = reinterpret_cast<const char*>(capability.card);
    // The card field is a fixed-size array that need not end in a NUL, so strnlen bounds the copy
    // by its size.
    return std::string(card, strnlen(card, sizeof capability.card));
}

std::vector<LocalDevice> VideoCaptureDevices::list()
{
    std::vector<LocalDevice> found;
    // With the error_code form, a /dev that cannot be opened gives no entries rather than an
    // exception, so the list then holds the test sources.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string path = entry.path().string();
        if (auto card = captureCardName(path))
            found.push_back({ path, *card });
    }
    // The order is by path as a string, so "/dev/video10" sorts before "/dev/video2".
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    if (found.empty())
        for (int source = 1; source <= kTestSources; ++source)
            found.push_back({ kTestSourcePrefix + std::to_string(source), "Test pattern " + std::to_string(source) });
    return found;
}

int VideoCaptureDevices::testSourceOf(const std::string& id)
{
    std::string_view prefix(kTestSourcePrefix);
    // The size test needs at least one character after the prefix, so the bare prefix gives 0.
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0)
        return 0;
    int source = 0;
    auto [end, failure] = std::from_chars(id.data() + prefix.size(), id.data() + id.size(), source);
    // The number must fill the rest of the id and lie in 1..kTestSources: "test-source-1x" and
    // "test-source-3" give 0, while "test-source-01" gives 1.
    if (failure != std::errc {} || end != id.data() + id.size() || source < 1 || source > kTestSources)
        return 0;
    return source;
}

} // namespace platform
