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
    // The last picture's pixels are laid anew when nobody holds them any
    // more (the view drew them and let go): no buffer is made and cleared
    // for each frame. Pixels someone still holds are left as they were.
    auto count = static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height));
    if (!m_pixels || m_pixels.use_count() != 1 || m_pixels->size() != count)
        m_pixels = std::make_shared<std::vector<std::uint32_t>>(count);
    Size size { static_cast<double>(frame->width), static_cast<double>(frame->height) };
    if (frame->planes) {
        // A decoded picture is converted as it is laid in: each view pixel
        // reads the planes under it, so only the pixels shown are converted
        // and the frame is never copied whole.
        const VideoPlanes& planes = *frame->planes;
        RtcVideoLayout::renderInto(m_pixels->data(), size, mode, mirrored, width, height,
            [&planes](int x, int y) { return planes.argb(x, y); });
    } else {
        // The frame's rows by pointer and a stride wider than the pixels: a
        // pixel written cannot be the frame's width, so nothing is read again.
        const std::uint32_t* data = frame->pixels.data();
        auto stride = static_cast<std::ptrdiff_t>(frame->width);
        RtcVideoLayout::renderInto(m_pixels->data(), size, mode, mirrored, width, height,
            [data, stride](int x, int y) { return data[y * stride + x] | 0xFF000000u; });
    }
    m_frame = std::move(frame);
    m_mode = mode;
    m_mirrored = mirrored;
    m_width = width;
    m_height = height;
    return m_pixels;
}

} // namespace platform
