/*
 * Encodes packed RGBA bytes as a PNG in memory through libpng's simplified API, so tests can feed
 * image data without files.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace gputest {

// A PNG of straight-alpha RGBA pixels, made in memory.
inline std::vector<std::uint8_t> pngOf(std::size_t width, std::size_t height, const std::vector<std::uint8_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only reports the size needed; the second writes into a
    // buffer of that size, which is then trimmed to what was written.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<std::uint8_t> data(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, data.data(), &size, 0, rgba.data(), 0, nullptr));
    data.resize(size);
    return data;
}

} // namespace gputest
