/*
 * Pairs a texture with the surface that shows it. present() acts only the first time: it marks the
 * drawable presented and hands it to the surface if that surface still exists.
 */
#include "platform/gpu/Drawable.h"

#include "platform/gpu/DrawableSurface.h"

namespace platform::gpu {

Drawable::Drawable(std::shared_ptr<Texture> texture, std::weak_ptr<DrawableSurface> surface)
    : m_texture(std::move(texture))
    , m_surface(std::move(surface))
{
}

void Drawable::present()
{
    if (m_presented)
        return;
    m_presented = true;
    if (auto surface = m_surface.lock())
        surface->show(*this);
}

} // namespace platform::gpu
