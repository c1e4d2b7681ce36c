#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::gpu {

class Device;
class Texture;

// Makes textures from PNG image data. Colours are taken as stored (no colour
// space conversion) and premultiplied by alpha on loading, each component
// becoming round(c * a / 255), so blending can treat texels as premultiplied.
class TextureLoader {
public:
    // Images larger than this are refused before their pixels are decoded.
    static constexpr std::size_t kMaxDataBytes = 64u << 20;
    static constexpr std::size_t kMaxPixels = 4096u * 4096u;

    explicit TextureLoader(std::shared_ptr<Device> device);

    // Raises GpuError: ImageUnreadable for data that is not a PNG image,
    // ImageTooLarge past the limits above.
    std::shared_ptr<Texture> newTexture(std::span<const std::uint8_t> data);

private:
    std::shared_ptr<Device> m_device;
};

} // namespace platform::gpu
