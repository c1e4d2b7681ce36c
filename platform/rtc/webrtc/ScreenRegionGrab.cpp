#include "platform/rtc/webrtc/ScreenRegionGrab.h"

#include "platform/ui/Application.h"

namespace platform {

std::function<std::optional<VideoFrame>()> screenRegionGrab(std::uint32_t displayId, Rect region)
{
    return [displayId, region]() -> std::optional<VideoFrame> {
        auto picture = Application::shared().captureScreenRegion(displayId, region);
        if (!picture)
            return std::nullopt;
        return VideoFrame { picture->width, picture->height, std::move(picture->pixels) };
    };
}

} // namespace platform
