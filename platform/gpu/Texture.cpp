/*
 * Holds a texture's pixels as one 4-byte word per pixel, with bounds-checked copies of rectangular
 * regions in and out. Every write widens two bounding boxes: m_written and m_writtenSinceShown.
 * Each is handed back and reset on its own by its take method. A new texture counts its whole area
 * as written since last shown.
 */
#include "platform/gpu/Texture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace platform::gpu {

// The word layout above puts blue in the first byte only on little-endian
// machines, which is every machine the client runs on.
static_assert(std::endian::native == std::endian::little);

// The result is the bounding box of both, not their exact union: {0,0,2,2} plus {5,5,6,6} gives
// {0,0,6,6}. An empty box adds nothing.
void PixelBounds::add(const PixelBounds& other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
}

// Pixels start at zero, and the since-shown box covers the whole texture, so the first take of it
// returns every pixel.
Texture::Texture(const TextureDescriptor& descriptor)
    : m_width(descriptor.width)
    , m_height(descriptor.height)
    , m_format(descriptor.pixelFormat)
    , m_usage(descriptor.usage)
    , m_pixels(descriptor.width * descriptor.height, 0)
    , m_writtenSinceShown { 0, 0, descriptor.width, descriptor.height }
{
}

bool Texture::regionFits(const Region& region) const
{
    // Comparing against m_width - region.x, rather than computing region.x + region.width, stops a
    // huge width from wrapping round and passing the check.
    return region.x <= m_width && region.width <= m_width - region.x && region.y <= m_height
        && region.height <= m_height - region.y;
}

bool Texture::replaceRegion(const Region& region, std::size_t mipmapLevel, const void* bytes, std::size_t bytesPerRow)
{
    // Only level 0 exists. Source rows may be padded but not shorter than width * 4 bytes, and
    // null bytes are accepted only for a region of height zero.
    if (mipmapLevel != 0 || !regionFits(region) || bytesPerRow < region.width * 4 || (!bytes && region.height))
        return false;
    noteWritten({ region.x, region.y, region.x + region.width, region.y + region.height });
    auto* source = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t y = 0; y < region.height; ++y)
        std::memcpy(row(region.y + y) + region.x, source + y * bytesPerRow, region.width * 4);
    return true;
}

bool Texture::getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, std::size_t mipmapLevel) const
{
    if (mipmapLevel != 0 || !regionFits(region) || bytesPerRow < region.width * 4 || (!bytes && region.height))
        return false;
    auto* target = static_cast<std::uint8_t*>(bytes);
    for (std::size_t y = 0; y < region.height; ++y)
        std::memcpy(target + y * bytesPerRow, row(region.y + y) + region.x, region.width * 4);
    return true;
}

void Texture::noteWritten(const PixelBounds& bounds)
{
    // Only the far edges are clamped: {2,3,50,50} on a 40x30 texture is kept as {2,3,40,30}.
    PixelBounds inside { bounds.x0, bounds.y0, std::min(bounds.x1, m_width), std::min(bounds.y1, m_height) };
    m_written.add(inside);
    m_writtenSinceShown.add(inside);
}

PixelBounds Texture::takeWritten() { return std::exchange(m_written, PixelBounds {}); }

PixelBounds Texture::takeWrittenSinceShown() { return std::exchange(m_writtenSinceShown, PixelBounds {}); }

void Texture::copyFrom(const Texture& source, const PixelBounds& bounds)
{
    // Textures of different sizes are left untouched.
    if (source.m_width != m_width || source.m_height != m_height || bounds.isEmpty())
        return;
    std::size_t x1 = std::min(bounds.x1, m_width);
    std::size_t y1 = std::min(bounds.y1, m_height);
    if (bounds.x0 >= x1 || bounds.y0 >= y1)
        return;
    noteWritten({ bounds.x0, bounds.y0, x1, y1 });
    // For full-width spans the rows lie back to back, so one memcpy covers them all: on a
    // 100-pixel-wide texture, {0,10,100,20} copies 10 rows at once.
    if (bounds.x0 == 0 && x1 == m_width) {
        std::memcpy(row(bounds.y0), source.row(bounds.y0), (y1 - bounds.y0) * bytesPerRow());
        return;
    }
    for (std::size_t y = bounds.y0; y < y1; ++y)
        std::memcpy(row(y) + bounds.x0, source.row(y) + bounds.x0, (x1 - bounds.x0) * 4);
}

} // namespace platform::gpu
