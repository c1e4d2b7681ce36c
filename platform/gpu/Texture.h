#pragma once

#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/TextureDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gpu {

// A rectangle of whole pixels, right and bottom edges excluded.
struct PixelBounds {
    std::size_t x0 { 0 };
    std::size_t y0 { 0 };
    std::size_t x1 { 0 };
    std::size_t y1 { 0 };

    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
    void add(const PixelBounds& other);
};

// A two-dimensional BGRA8 image with its origin at the top-left, zero-filled
// when made. Each pixel is kept as one 32-bit word whose bytes in memory are
// blue, green, red, alpha, so rows can be handed to Cairo's ARGB32 surfaces
// and filled a word at a time.
class Texture {
public:
    explicit Texture(const TextureDescriptor& descriptor);

    std::size_t width() const { return m_width; }
    std::size_t height() const { return m_height; }
    PixelFormat pixelFormat() const { return m_format; }
    std::uint32_t usage() const { return m_usage; }
    std::size_t bytesPerRow() const { return m_width * 4; }

    // Copies `bytes` (rows `bytesPerRow` apart) into `region` of mipmap level
    // 0. Answers false and changes nothing for a region outside the texture,
    // another level or rows shorter than the region.
    bool replaceRegion(const Region& region, std::size_t mipmapLevel, const void* bytes, std::size_t bytesPerRow);
    // The reverse: copies `region` out into `bytes`.
    bool getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, std::size_t mipmapLevel) const;

    // Direct access for the rasteriser and for whoever shows the texture.
    // Writable pixels handed out count as all written.
    std::uint32_t* pixels()
    {
        noteWritten({ 0, 0, m_width, m_height });
        return m_pixels.data();
    }
    const std::uint32_t* pixels() const { return m_pixels.data(); }
    std::uint32_t* row(std::size_t y) { return m_pixels.data() + y * m_width; }
    const std::uint32_t* row(std::size_t y) const { return m_pixels.data() + y * m_width; }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(m_pixels.data()); }
    std::uint32_t pixel(std::size_t x, std::size_t y) const { return m_pixels[y * m_width + x]; }

    // What was written since the last takeWritten, so that a second texture
    // holding the same image can be brought up to date by copying only that.
    // The rasteriser notes what its rows reach; replaceRegion its region.
    void noteWritten(const PixelBounds& bounds);
    PixelBounds takeWritten();
    // The same, kept apart for whoever shows the texture: what changed since
    // it was last shown. A new texture counts as all changed.
    PixelBounds takeWrittenSinceShown();
    const PixelBounds& writtenSinceShown() const { return m_writtenSinceShown; }
    // For a texture that took over another's image.
    void setWrittenSinceShown(const PixelBounds& bounds) { m_writtenSinceShown = bounds; }
    // Copies `bounds` of a texture of the same size into the same place here.
    void copyFrom(const Texture& source, const PixelBounds& bounds);

    // One pixel's word from its components, and back.
    static std::uint32_t packBGRA(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a)
    {
        return std::uint32_t { b } | std::uint32_t { g } << 8 | std::uint32_t { r } << 16 | std::uint32_t { a } << 24;
    }
    static std::uint8_t blueOf(std::uint32_t p) { return p & 0xff; }
    static std::uint8_t greenOf(std::uint32_t p) { return (p >> 8) & 0xff; }
    static std::uint8_t redOf(std::uint32_t p) { return (p >> 16) & 0xff; }
    static std::uint8_t alphaOf(std::uint32_t p) { return p >> 24; }

private:
    bool regionFits(const Region& region) const;

    std::size_t m_width { 0 };
    std::size_t m_height { 0 };
    PixelFormat m_format { PixelFormat::BGRA8Unorm };
    std::uint32_t m_usage { 0 };
    std::vector<std::uint32_t> m_pixels;
    PixelBounds m_written;
    PixelBounds m_writtenSinceShown;
};

} // namespace platform::gpu
