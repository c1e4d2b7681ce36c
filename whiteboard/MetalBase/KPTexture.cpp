/*
 * Holds a registered GPU texture with its id, derives its size in points from its pixels, and
 * blanks textures.
 */
#include "whiteboard/MetalBase/KPTexture.h"

#include "platform/gpu/Texture.h"
#include "whiteboard/MetalBase/BackingScale.h"

#include <vector>

KPTexture::KPTexture(std::string id, std::shared_ptr<platform::gpu::Texture> texture)
    : m_id(std::move(id))
    , m_texture(std::move(texture))
{
}

platform::Size KPTexture::size()
{
    // The size is cached on first read at that moment's main-screen scale: a 200 x 100 pixel
    // texture at scale 2 is 100 x 50 points, and with no texture it is 0 x 0.
    if (!m_size) {
        double factor = BackingScale::mainScreen();
        double width = m_texture ? static_cast<double>(m_texture->width()) : 0;
        double height = m_texture ? static_cast<double>(m_texture->height()) : 0;
        m_size = platform::Size { width / factor, height / factor };
    }
    return *m_size;
}

void zeroFill(platform::gpu::Texture& texture)
{
    // Rows are width * 4 bytes, which matches textures of four bytes per pixel.
    std::size_t bytesPerRow = texture.width() * 4;
    std::vector<std::uint8_t> zeros(bytesPerRow * texture.height(), 0);
    texture.replaceRegion({ 0, 0, texture.width(), texture.height() }, 0, zeros.data(), bytesPerRow);
}
