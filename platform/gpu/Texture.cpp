#include "platform/gpu/Texture.h"

#include <bit>
#include <cstring>

namespace platform::gpu {

// The word layout above puts blue in the first byte only on little-endian
// machines, which is every machine the client runs on.
static_assert(std::endian::native == std::endian::little);

Texture::Texture(const TextureDescriptor& descriptor)
    : m_width(descriptor.width)
    , m_height(descriptor.height)
    , m_format(descriptor.pixelFormat)
    , m_usage(descriptor.usage)
    , m_pixels(descriptor.width * descriptor.height, 0)
{
}

bool Texture::regionFits(const Region& region) const
{
    return region.x <= m_width && region.width <= m_width - region.x && region.y <= m_height
        && region.height <= m_height - region.y;
}

bool Texture::replaceRegion(const Region& region, std::size_t mipmapLevel, const void* bytes, std::size_t bytesPerRow)
{
    if (mipmapLevel != 0 || !regionFits(region) || bytesPerRow < region.width * 4 || (!bytes && region.height))
        return false;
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

} // namespace platform::gpu
