#pragma once

#include "platform/rtc/webrtc/LocalDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The cameras a publisher can open: the V4L2 nodes (/dev/video*) that
// capture video, by their driver's card name, sorted by path. A machine
// without any gets two test sources instead, each a test pattern of its
// own look, so that choosing a camera still changes what the others see.
// Safe from any thread.
class VideoCaptureDevices {
public:
    static constexpr const char* kTestSourcePrefix = "test-source-";
    static constexpr int kTestSources = 2;

    static std::vector<LocalDevice> list();
    // The card name of `path` when it is a /dev/video* node that captures
    // video; nothing for metadata and output nodes, or a path elsewhere.
    static std::optional<std::string> captureCardName(const std::string& path);
    // 1 or 2 for the test sources' ids, 0 for anything else.
    static int testSourceOf(const std::string& id);
};

} // namespace platform
