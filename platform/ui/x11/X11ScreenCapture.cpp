/*
 * Copies a rectangle of the root window into ScreenPixels, one 32-bit value per pixel with alpha
 * forced to 0xFF and red, green and blue at bits 16, 8 and 0. The rectangle is clipped to the
 * screen and fetched with one XGetImage request. Each row is then either copied whole, when the
 * server's layout already matches, or converted pixel by pixel through the image's colour masks.
 */
#include "platform/ui/x11/X11ScreenCapture.h"

#include "platform/ui/x11/X11Connection.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::x11 {

namespace {

struct ImageRelease {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The 8-bit value of the channel under `mask` in `pixel`.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask gives 0, which also keeps the shift loop below from running forever.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long maximum = mask >> shift;
    // Scales the channel's bits to 0–255. For example, mask 0xF800 holds 5 bits, so a value of 16
    // gives 16 * 255 / 31 = 131.
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / maximum);
}

} // namespace

std::optional<ScreenPixels> captureRootPixels(X11Connection& connection, PixelRect rect)
{
    ::Display* display = connection.display();
    int rootWidth = DisplayWidth(display, connection.screenNumber());
    int rootHeight = DisplayHeight(display, connection.screenNumber());
    int left = std::max(0, rect.x);
    int top = std::max(0, rect.y);
    int right = std::min(rootWidth, rect.x + rect.width);
    int bottom = std::min(rootHeight, rect.y + rect.height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    int width = right - left;
    int height = bottom - top;
    std::unique_ptr<XImage, ImageRelease> image(
        XGetImage(display, connection.root(), left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (!image)
        return std::nullopt;

    ScreenPixels picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    // The fast path needs 32-bit little-endian pixels with the masks at bits 16, 8 and 0. Rows are
    // stepped by bytes_per_line, which may exceed width * 4, and the unused top byte is set to
    // opaque.
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000
        && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * width;
        if (direct) {
            std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line, static_cast<std::size_t>(width) * 4);
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image.get(), x, y);
            row[x] = 0xFF000000u | channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8
                | channel(pixel, image->blue_mask);
        }
    }
    return picture;
}

} // namespace platform::x11
