#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::gpu {

// What a new two-dimensional texture looks like; the device supports one
// mipmap level only.
struct TextureDescriptor {
    PixelFormat pixelFormat { PixelFormat::BGRA8Unorm };
    std::size_t width { 0 };
    std::size_t height { 0 };
    bool mipmapped { false };
    std::uint32_t usage { TextureUsage::ShaderRead };

    static TextureDescriptor texture2D(PixelFormat format, std::size_t width, std::size_t height, bool mipmapped)
    {
        return { format, width, height, mipmapped, TextureUsage::ShaderRead };
    }
};

} // namespace platform::gpu
