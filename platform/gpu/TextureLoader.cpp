/*
 * Turns PNG bytes into a device texture through libpng's simplified read interface: size limits
 * are checked from the header before any pixel buffer is allocated, the image is decoded into a
 * tightly packed BGRA byte buffer, each pixel is premultiplied in place, and the buffer is then
 * copied into a fresh texture from the device. Every failure leaves by throwing GpuError, and
 * PngImage frees libpng's state on each of those exits.
 */
#include "platform/gpu/TextureLoader.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/Texture.h"

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::gpu {

namespace {

// Frees libpng's read state on every way out.
class PngImage {
public:
    PngImage()
    {
        // The simplified API requires a zeroed png_image with only its version set before
        // begin_read is called.
        std::memset(&m_image, 0, sizeof m_image);
        m_image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&m_image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    png_image* operator->() { return &m_image; }
    png_image* get() { return &m_image; }
    std::string message() const { return m_image.message; }

private:
    png_image m_image;
};

// Rounds to nearest by adding 127 before the integer division, e.g. component 200 at alpha 128
// gives (25600 + 127) / 255 = 100; alpha 255 keeps the component unchanged and alpha 0 gives 0.
std::uint8_t premultiplied(std::uint8_t component, std::uint8_t alpha)
{
    return static_cast<std::uint8_t>((unsigned { component } * alpha + 127) / 255);
}

} // namespace

TextureLoader::TextureLoader(std::shared_ptr<Device> device)
    : m_device(std::move(device))
{
}

std::shared_ptr<Texture> TextureLoader::newTexture(std::span<const std::uint8_t> data)
{
    if (data.size() > kMaxDataBytes)
        throw GpuError(GpuError::Code::ImageTooLarge, "the image data is larger than the texture loader accepts");
    PngImage image;
    // Empty data is refused without handing it to libpng.
    if (data.empty() || !png_image_begin_read_from_memory(image.get(), data.data(), data.size()))
        throw GpuError(GpuError::Code::ImageUnreadable, "the image data is not a PNG image: " + image.message());

    std::size_t width = image->width;
    std::size_t height = image->height;
    // Width times height cannot overflow here because each side has already been bounded, so the
    // product check limits the size of the buffer allocated below.
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide
        || width * height > kMaxPixels)
        throw GpuError(GpuError::Code::ImageTooLarge,
            "the image is " + std::to_string(width) + " by " + std::to_string(height) + " pixels, larger than allowed");

    image->format = PNG_FORMAT_BGRA;
    // With the format set to BGRA and a row stride of 0 passed to finish_read, the buffer is width
    // * height * 4 bytes, rows packed with no padding.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(*image.get()));
    if (!png_image_finish_read(image.get(), nullptr, pixels.data(), 0, nullptr))
        throw GpuError(GpuError::Code::ImageUnreadable, "the PNG image is damaged: " + image.message());

    // Steps one whole pixel at a time; blue, green and red are scaled by the alpha byte at offset
    // 3, which itself stays as read.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        std::uint8_t alpha = pixels[i + 3];
        pixels[i] = premultiplied(pixels[i], alpha);
        pixels[i + 1] = premultiplied(pixels[i + 1], alpha);
        pixels[i + 2] = premultiplied(pixels[i + 2], alpha);
    }

    TextureDescriptor descriptor = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
    // A missing device and a device that refuses the descriptor both surface as ImageTooLarge.
    auto texture = m_device ? m_device->newTexture(descriptor) : nullptr;
    if (!texture)
        throw GpuError(GpuError::Code::ImageTooLarge, "the device cannot make a texture of this size");
    // The row stride passed, width * 4, matches the packed layout of the decoded buffer.
    texture->replaceRegion({ 0, 0, width, height }, 0, pixels.data(), width * 4);
    return texture;
}

} // namespace platform::gpu
