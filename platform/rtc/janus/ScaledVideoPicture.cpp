#include "platform/rtc/janus/ScaledVideoPicture.h"

#include "platform/rtc/RtcVideoLayout.h"

namespace platform {

std::shared_ptr<const std::vector<std::uint32_t>> ScaledVideoPicture::pixels(
    std::shared_ptr<const VideoFrame> frame, RtcRenderMode mode, bool mirrored, int width, int height)
{
    if (!frame)
        return nullptr;
    if (m_pixels && frame == m_frame && mode == m_mode && mirrored == m_mirrored && width == m_width && height == m_height)
        return m_pixels;
    Size size { static_cast<double>(frame->width), static_cast<double>(frame->height) };
    if (frame->planes) {
        // A decoded picture is converted as it is laid in: each view pixel
        // reads the planes under it, so only the pixels shown are converted
        // and the frame is never copied whole.
        const VideoPlanes& planes = *frame->planes;
        m_pixels = std::make_shared<const std::vector<std::uint32_t>>(RtcVideoLayout::render(
            size, mode, mirrored, width, height, [&planes](int x, int y) { return planes.argb(x, y); }));
    } else {
        // The frame's rows by pointer and a stride wider than the pixels: a
        // pixel written cannot be the frame's width, so nothing is read again.
        const std::uint32_t* data = frame->pixels.data();
        auto stride = static_cast<std::ptrdiff_t>(frame->width);
        m_pixels = std::make_shared<const std::vector<std::uint32_t>>(RtcVideoLayout::render(size, mode, mirrored,
            width, height, [data, stride](int x, int y) { return data[y * stride + x] | 0xFF000000u; }));
    }
    m_frame = std::move(frame);
    m_mode = mode;
    m_mirrored = mirrored;
    m_width = width;
    m_height = height;
    return m_pixels;
}

} // namespace platform
