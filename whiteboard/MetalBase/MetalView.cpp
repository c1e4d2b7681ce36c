#include "whiteboard/MetalBase/MetalView.h"

#include "platform/foundation/Log.h"
#include "platform/gpu/DrawableSurface.h"
#include "platform/gpu/Texture.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "whiteboard/MetalBase/BackingScale.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/RenderTarget.h"

MetalView::MetalView(platform::Rect frame, std::shared_ptr<platform::gpu::Device>)
    : platform::View(frame)
{
}

MetalView::~MetalView()
{
    if (m_frameTimer)
        m_frameTimer->invalidate();
}

void MetalView::initialize()
{
    platform::View::initialize();
    m_renderer.surface()->setDrawableSize(currentDrawableSize());
    setUpEngine();
    m_frameTimer = platform::Timer::scheduled(
        1 / kFramesPerSecond, true, weakAs<MetalView>(),
        std::function<void(MetalView&, platform::Timer&)>([](MetalView& view, platform::Timer&) { view.drawRect(view.bounds()); }),
        platform::TimerModes::Common);
    // A presented frame changes what the window shows.
    std::weak_ptr<MetalView> weak = weakAs<MetalView>();
    m_renderer.surface()->setPresentHandler([weak] {
        if (auto view = weak.lock()) {
            // The old frame's texture becomes free for the next frame.
            view->m_presentedImage.reset();
            view->setNeedsDisplayInRect(view->pointsOf(view->m_renderer.surface()->lastChange()));
        }
    });
}

void MetalView::setUpEngine() { m_renderer.setUp(); }

platform::Size MetalView::currentDrawableSize() const
{
    double scale = BackingScale::mainScreen();
    if (auto host = window())
        if (auto screen = host->screen())
            scale = screen->backingScaleFactor();
    platform::Size points = bounds().size;
    return { std::max(0.0, std::floor(points.width * scale)), std::max(0.0, std::floor(points.height * scale)) };
}

platform::Rect MetalView::pointsOf(const platform::gpu::PixelBounds& pixels) const
{
    // The drawable covers the bounds; whole points around the pixels.
    platform::Size drawable = drawableSize();
    platform::Rect area = bounds();
    if (!(drawable.width >= 1) || !(drawable.height >= 1))
        return area;
    double across = area.size.width / drawable.width;
    double down = area.size.height / drawable.height;
    double left = std::floor(static_cast<double>(pixels.x0) * across);
    double top = std::floor(static_cast<double>(pixels.y0) * down);
    double right = std::ceil(static_cast<double>(pixels.x1) * across);
    double bottom = std::ceil(static_cast<double>(pixels.y1) * down);
    // The frame's top row is at the top of the view, which is the bounds'
    // largest y unless the view is flipped.
    double y = isFlipped() ? area.origin.y + top : area.origin.y + area.size.height - bottom;
    return { area.origin.x + left, y, right - left, bottom - top };
}

void MetalView::followDrawableSize() { m_renderer.setDrawableSize(currentDrawableSize()); }

void MetalView::layout()
{
    platform::View::layout();
    followDrawableSize();
}

void MetalView::frameDidChange(const platform::Rect& oldFrame)
{
    platform::View::frameDidChange(oldFrame);
    followDrawableSize();
}

void MetalView::viewDidMoveToWindow()
{
    platform::View::viewDidMoveToWindow();
    followDrawableSize();
}

void MetalView::drawRect(const platform::Rect&) { m_renderer.drawRect(); }

std::shared_ptr<platform::Image> MetalView::presentedImage() const
{
    const auto& surface = m_renderer.surface();
    auto texture = surface->presentedTexture();
    if (!texture) {
        m_presentedImage.reset();
        return nullptr;
    }
    if (!m_presentedImage || m_presentedImageFrame != surface->presentationCount()) {
        // The presented texture is not drawn into again while anyone holds
        // it, so the image shows it in place instead of copying it.
        m_presentedImage = platform::Image::sharingPremultipliedPixels(static_cast<int>(texture->width()),
            static_cast<int>(texture->height()), texture->pixels(), texture->bytesPerRow(), texture, "MetalView frame");
        m_presentedImageFrame = surface->presentationCount();
    }
    return m_presentedImage;
}

void MetalView::draw(platform::Painter& painter, const platform::Rect& dirtyRect)
{
    platform::View::draw(painter, dirtyRect);
    // The frame has the drawable's pixels; drawn over the bounds it is one
    // pixel per pixel at the screen's backing scale.
    if (auto frame = presentedImage())
        painter.drawImage(*frame, bounds());
}

std::shared_ptr<KPTexture> MetalView::textureFromData(std::span<const std::uint8_t> data, std::optional<std::string> id)
{
    return m_renderer.makeTexture(data, std::move(id));
}

std::shared_ptr<KPTexture> MetalView::textureFromFile(const std::filesystem::path& file, std::optional<std::string> id)
{
    auto data = MetalViewRenderer::readImageFile(file);
    return textureFromData(data, std::move(id));
}

std::shared_ptr<RenderTarget> MetalView::backingMetalLayer() const
{
    auto target = screenTarget();
    if (!target)
        platform::Log::write("Metal initialize failed!");
    return target;
}

void MetalView::clearCanvas(bool display)
{
    m_renderer.clearContents();
    if (display)
        setNeedsDisplay();
}
