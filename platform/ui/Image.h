#pragma once

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// A bitmap image. Named images are PNG files in resources/images/; a name
// without a file gives no image (drawing it draws nothing) and one log line.
class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The image named `name`, loaded once and shared; null when there is none.
    static std::shared_ptr<Image> named(const std::string& name);
    // A PNG file; null (with a log line) when it cannot be read.
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path, const std::string& name = {});
    // A copy of premultiplied pixels, one 32-bit word per pixel with alpha in
    // the top byte and blue in the bottom one (the GPU textures' layout), rows
    // `bytesPerRow` apart, top row first. Null for an empty or oversized
    // picture or rows shorter than the width.
    static std::shared_ptr<Image> fromPremultipliedPixels(int width, int height, const std::uint32_t* pixels,
        std::size_t bytesPerRow, const std::string& name = {});
    // The same pixels shown where they lie, without a copy: drawing the image
    // shows them as they are then. `owner` keeps them alive while the image
    // lives. Null as for fromPremultipliedPixels, and for rows that are not
    // whole words apart.
    static std::shared_ptr<Image> sharingPremultipliedPixels(int width, int height, const std::uint32_t* pixels,
        std::size_t bytesPerRow, std::shared_ptr<const void> owner, const std::string& name = {});
    static void clearCacheForTesting();

    const std::string& name() const { return m_name; }
    // The size in points (one point per pixel).
    Size size() const { return m_size; }
    // 0xAARRGGBB of a pixel (straight alpha), for tests; 0 outside.
    std::uint32_t pixelAt(int x, int y) const;

    // The back end's surface; for the painters.
    cairo_surface_t* surface() const { return m_surface; }

private:
    Image(cairo_surface_t* surface, std::string name);
    cairo_surface_t* m_surface { nullptr };
    std::string m_name;
    Size m_size;
};

} // namespace platform
