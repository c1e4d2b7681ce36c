/*
 * Checks that TextureLoader decodes PNG bytes into a texture of premultiplied BGRA texels. It
 * checks that the loader refuses unreadable or oversized data with a GpuError code. It also checks
 * that an image drawn through the printer pipeline lands texel for texel, both upright and turned
 * by pi/2. pngOf builds the PNG input, and GpuFixture supplies the device, render targets and
 * drawing helpers.
 */
#include "platform/gpu/GpuError.h"
#include "platform/gpu/TextureLoader.h"
#include "tests/platform/gpu/GpuTestSupport.h"
#include "tests/platform/gpu/PngTestData.h"

#include <cmath>
#include <numbers>

namespace gputest {
namespace {

// Every pixel different, alpha varying, so a misplaced texel shows.
std::vector<std::uint8_t> patternRGBA(std::size_t width, std::size_t height)
{
    std::vector<std::uint8_t> rgba;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Each channel is cast to a byte, so values wrap modulo 256. For the 8 by 8 pattern
            // the largest channel is y * 16 + 5 = 117, and alpha runs from 255 down to 192, so
            // nothing wraps and no texel is fully transparent.
            rgba.push_back(static_cast<std::uint8_t>(x * 16 + 3));
            rgba.push_back(static_cast<std::uint8_t>(y * 16 + 5));
            rgba.push_back(static_cast<std::uint8_t>(x * y + 7));
            rgba.push_back(static_cast<std::uint8_t>(255 - x * 8 - y));
        }
    }
    return rgba;
}

class TextureLoaderTest : public GpuFixture { };

TEST_F(TextureLoaderTest, LoadsPngPremultipliedInBGRAOrder)
{
    // Three pixels: one half transparent, one opaque, and fully transparent white, whose alpha of
    // 0 zeroes every premultiplied channel, so its packed texel is 0.
    std::vector<std::uint8_t> rgba { 200, 100, 50, 128, 10, 20, 30, 255, 255, 255, 255, 0 };
    auto texture = TextureLoader(device).newTexture(pngOf(3, 1, rgba));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 3u);
    EXPECT_EQ(texture->height(), 1u);
    // round(200 * 128 / 255) = 100, round(100 * 128 / 255) = 50, round(50 * 128 / 255) = 25.
    EXPECT_EQ(texture->pixel(0, 0), Texture::packBGRA(25, 50, 100, 128));
    EXPECT_EQ(texture->pixel(1, 0), Texture::packBGRA(30, 20, 10, 255));
    EXPECT_EQ(texture->pixel(2, 0), 0u);
}

TEST_F(TextureLoaderTest, RefusesDataThatIsNotAnImageAndImagesPastTheLimits)
{
    // Returns the code of the GpuError that newTexture throws. If nothing is thrown it records a
    // failure and returns PipelineInvalid, a code that none of the expectations below accepts.
    auto codeOf = [&](const std::vector<std::uint8_t>& data) {
        try {
            TextureLoader(device).newTexture(data);
        } catch (const GpuError& error) {
            return error.code();
        }
        ADD_FAILURE() << "no error";
        return GpuError::Code::PipelineInvalid;
    };
    EXPECT_EQ(codeOf({}), GpuError::Code::ImageUnreadable);
    EXPECT_EQ(codeOf({ 'G', 'I', 'F', '8', '9', 'a' }), GpuError::Code::ImageUnreadable);
    auto truncated = pngOf(4, 4, patternRGBA(4, 4));
    // Halving the encoded bytes keeps the start of the PNG but loses the rest of its data.
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(codeOf(truncated), GpuError::Code::ImageUnreadable);
    // One column one texel taller than kMaxTextureSide, four bytes per pixel, so only the size
    // limit can refuse it.
    std::vector<std::uint8_t> tall((kMaxTextureSide + 1) * 4, 255);
    EXPECT_EQ(codeOf(pngOf(1, kMaxTextureSide + 1, tall)), GpuError::Code::ImageTooLarge);
}

TEST_F(TextureLoaderTest, PrinterQuadAtOneToOneShowsThePremultipliedTexelsAndTurnsAtHalfPi)
{
    auto image = TextureLoader(device).newTexture(pngOf(8, 8, patternRGBA(8, 8)));
    auto printer = pipeline("vertex_printer_func", "fragment_render_target", printerBlend());

    // The quad from (6, 4) to (14, 12) is 8 by 8 pixels, the image's own size, so each pixel
    // inside maps to the texel offset by (6, 4) and every pixel outside stays 0.
    auto upright = texture(20, 20);
    drawQuad(upright, printer, quad(6, 4, 14, 12), image);
    for (std::size_t y = 0; y < 20; ++y) {
        for (std::size_t x = 0; x < 20; ++x) {
            bool inside = x >= 6 && x < 14 && y >= 4 && y < 12;
            ASSERT_EQ(upright->pixel(x, y), inside ? image->pixel(x - 6, y - 4) : 0u) << x << ", " << y;
        }
    }

    // Turned by pi/2 about its middle (10, 8) the way chartlet corners turn:
    // a corner at (dx, dy) from the middle goes to (dy, -dx).
    auto turned = texture(20, 20);
    double angle = std::numbers::pi / 2;
    // With angle pi/2, cos is about 0 and sin is 1, so a corner at (dx, dy) lands at about (10 +
    // dy, 8 - dx). The corner (-4, -4) goes to (6, 12).
    auto corner = [&](float dx, float dy, Float2 uv) {
        return QuadVertex { { float(10 + dx * std::cos(angle) + dy * std::sin(angle)),
                                float(8 - dx * std::sin(angle) + dy * std::cos(angle)), 0, 1 },
            uv };
    };
    drawQuad(turned, printer, { corner(-4, -4, { 0, 0 }), corner(4, -4, { 1, 0 }), corner(-4, 4, { 0, 1 }), corner(4, 4, { 1, 1 }) },
        image);
    for (int ty = 0; ty < 8; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            double dx = tx + 0.5 - 4;
            double dy = ty + 0.5 - 4;
            // Texel (tx, ty) has its centre at (dx, dy) from the image middle, and after the turn
            // that centre sits at (10 + dy, 8 - dx). Subtracting 0.5 gives the pixel index, so
            // texel (0, 0) with dx = dy = -3.5 lands on pixel (6, 11).
            auto x = static_cast<std::size_t>(10 + dy - 0.5);
            auto y = static_cast<std::size_t>(8 - dx - 0.5);
            ASSERT_EQ(turned->pixel(x, y), image->pixel(tx, ty)) << "texel " << tx << ", " << ty;
        }
    }
}

} // namespace
} // namespace gputest
