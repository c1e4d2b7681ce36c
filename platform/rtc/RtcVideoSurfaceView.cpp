#include "platform/rtc/RtcVideoSurfaceView.h"

#include "platform/rtc/CameraTestPattern.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"

#include <cmath>

namespace platform {

RtcVideoSurfaceView::RtcVideoSurfaceView(std::weak_ptr<SimulatedRtcEngine> engine)
    : m_engine(std::move(engine))
{
}

void RtcVideoSurfaceView::draw(Painter& painter, const Rect&)
{
    auto engine = m_engine.lock();
    auto bound = superview();
    if (!engine || !bound)
        return;
    auto picture = engine->pictureForView(bound.get());
    if (!picture)
        return;
    // One picture pixel per point; the painter scales for the screen.
    int width = static_cast<int>(std::ceil(bounds().width()));
    int height = static_cast<int>(std::ceil(bounds().height()));
    auto pixels = CameraTestPattern::render(*picture, width, height);
    // The pattern is opaque, so its straight pixels are premultiplied ones too.
    auto image = Image::fromPremultipliedPixels(width, height, pixels.data(), static_cast<std::size_t>(width) * 4);
    if (image)
        painter.drawImage(*image, { 0, 0, static_cast<double>(width), static_cast<double>(height) });
}

} // namespace platform
