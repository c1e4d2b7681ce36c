#include "platform/rtc/webrtc/ScreenRegionGrab.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace platform {

VideoFrame fittedInto(VideoFrame frame, Size largest)
{
    if (frame.width <= 0 || frame.height <= 0 || largest.isEmpty())
        return frame;
    double scale = std::min({ 1.0, largest.width / frame.width, largest.height / frame.height });
    // Even sides: the encoder's colour planes are halved.
    int width = std::max(2, static_cast<int>(std::floor(frame.width * scale)) & ~1);
    int height = std::max(2, static_cast<int>(std::floor(frame.height * scale)) & ~1);
    if (width == frame.width && height == frame.height)
        return frame;
    VideoFrame fitted { width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height) };
    // Each target pixel takes the source pixel at its centre: cheap enough
    // for the share's few frames a second.
    for (int y = 0; y < height; ++y) {
        int sourceY = std::min(frame.height - 1, static_cast<int>((y + 0.5) * frame.height / height));
        for (int x = 0; x < width; ++x) {
            int sourceX = std::min(frame.width - 1, static_cast<int>((x + 0.5) * frame.width / width));
            fitted.pixels[static_cast<std::size_t>(y) * width + x] = frame.pixel(sourceX, sourceY);
        }
    }
    return fitted;
}

namespace {

// The kit's region counts down from the display's top-left corner, as the
// display's own pixels do; the application's counts up from its bottom.
// The display is looked up at each grab: its size may change meanwhile.
Rect fromDisplayTop(std::uint32_t displayId, const Rect& region)
{
    for (const auto& screen : Screen::screens())
        if (screen->displayNumber() == displayId)
            return { region.x(), screen->frame().height() - region.maxY(), region.width(), region.height() };
    return region;
}

} // namespace

std::function<std::optional<VideoFrame>()> screenRegionGrab(std::uint32_t displayId, Rect region, Size largest)
{
    return [displayId, region, largest]() -> std::optional<VideoFrame> {
        auto picture = Application::shared().captureScreenRegion(displayId, fromDisplayTop(displayId, region));
        if (!picture)
            return std::nullopt;
        return fittedInto(VideoFrame { picture->width, picture->height, std::move(picture->pixels) }, largest);
    };
}

} // namespace platform
