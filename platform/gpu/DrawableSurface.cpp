#include "platform/gpu/DrawableSurface.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/Drawable.h"
#include "platform/gpu/Texture.h"

#include <cmath>

namespace platform::gpu {

std::shared_ptr<DrawableSurface> DrawableSurface::create(std::shared_ptr<Device> device, PixelFormat format)
{
    return std::shared_ptr<DrawableSurface>(new DrawableSurface(std::move(device), format));
}

DrawableSurface::DrawableSurface(std::shared_ptr<Device> device, PixelFormat format)
    : m_device(std::move(device))
    , m_format(format)
{
}

void DrawableSurface::setDevice(std::shared_ptr<Device> device)
{
    m_device = std::move(device);
    m_current.reset();
    m_spares.clear();
}

void DrawableSurface::setDrawableSize(Size size)
{
    if (size == m_drawableSize)
        return;
    m_drawableSize = size;
    // A frame begun at the old size is dropped; the next one has the new size.
    m_current.reset();
    m_spares.clear();
}

std::shared_ptr<Drawable> DrawableSurface::currentDrawable()
{
    if (m_current)
        return m_current;
    if (!m_device || !(m_drawableSize.width >= 1) || !(m_drawableSize.height >= 1))
        return nullptr;
    if (!(m_drawableSize.width <= kMaxTextureSide) || !(m_drawableSize.height <= kMaxTextureSide))
        return nullptr;
    auto width = static_cast<std::size_t>(m_drawableSize.width);
    auto height = static_cast<std::size_t>(m_drawableSize.height);
    auto texture = spareTexture(width, height);
    if (!texture)
        return nullptr;
    m_current = std::make_shared<Drawable>(std::move(texture), weak_from_this());
    return m_current;
}

std::shared_ptr<Texture> DrawableSurface::spareTexture(std::size_t width, std::size_t height)
{
    // Reuse a texture that is neither on screen, nor still held by whoever
    // showed it (an image of an earlier frame), nor of another size; two of
    // them are enough because a frame is drawn and presented in one go. The
    // held ones are theirs now.
    std::erase_if(m_spares, [&](const auto& texture) { return texture != m_presented && texture.use_count() > 1; });
    for (const auto& texture : m_spares) {
        if (texture != m_presented && texture->width() == width && texture->height() == height)
            return texture;
    }
    TextureDescriptor descriptor = TextureDescriptor::texture2D(m_format, width, height, false);
    descriptor.usage = TextureUsage::RenderTarget | TextureUsage::ShaderRead;
    auto texture = m_device->newTexture(descriptor);
    if (texture)
        m_spares.push_back(texture);
    return texture;
}

void DrawableSurface::show(const Drawable& drawable)
{
    if (m_current.get() == &drawable)
        m_current.reset();
    const auto& texture = drawable.texture();
    showTexture(texture, { 0, 0, texture->width(), texture->height() });
}

void DrawableSurface::showTexture(std::shared_ptr<const Texture> texture, const PixelBounds& changed)
{
    m_lastChange = changed;
    m_presented = std::move(texture);
    ++m_presentationCount;
    if (m_onPresent)
        m_onPresent();
}

} // namespace platform::gpu
