#pragma once

#include "platform/rtc/RtcTypes.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A bound view's picture at the view's size. A frame is laid into the view
// once; every later draw of the same frame at the same size and layout
// takes the same pixels, which never change while anybody holds them.
class ScaledVideoPicture {
public:
    std::shared_ptr<const std::vector<std::uint32_t>> pixels(
        std::shared_ptr<const VideoFrame> frame, RtcRenderMode mode, bool mirrored, int width, int height);

private:
    std::shared_ptr<const VideoFrame> m_frame;
    RtcRenderMode m_mode { RtcRenderMode::Hidden };
    bool m_mirrored { false };
    int m_width { 0 };
    int m_height { 0 };
    // Handed out read-only; laid anew only once nobody else holds it.
    std::shared_ptr<std::vector<std::uint32_t>> m_pixels;
};

} // namespace platform
