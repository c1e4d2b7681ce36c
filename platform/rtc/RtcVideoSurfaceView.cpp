#include "platform/rtc/RtcVideoSurfaceView.h"

#include "platform/rtc/RtcVideoSurfaceSource.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <cmath>

namespace platform {

RtcVideoSurfaceView::RtcVideoSurfaceView(std::weak_ptr<const RtcVideoSurfaceSource> source)
    : m_source(std::move(source))
{
}

void RtcVideoSurfaceView::draw(Painter& painter, const Rect&)
{
    auto source = m_source.lock();
    auto bound = superview();
    if (!source || !bound)
        return;
    // One picture pixel per point; the painter scales for the screen.
    int width = static_cast<int>(std::ceil(bounds().width()));
    int height = static_cast<int>(std::ceil(bounds().height()));
    auto pixels = source->pixelsForView(bound.get(), width, height);
    if (!pixels || pixels->size() != static_cast<std::size_t>(std::max(0, width) * std::max(0, height)))
        return;
    // Video pixels are opaque, so straight pixels are premultiplied ones too;
    // they never change, so the image shows them without a copy.
    const std::uint32_t* data = pixels->data();
    auto image = Image::sharingPremultipliedPixels(
        width, height, data, static_cast<std::size_t>(width) * 4, std::move(pixels));
    if (image)
        painter.drawImage(*image, { 0, 0, static_cast<double>(width), static_cast<double>(height) });
}

} // namespace platform
