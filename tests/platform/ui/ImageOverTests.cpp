/*
 * Checks that the platform's own "over" compositing gives byte for byte the pixels Cairo gives,
 * first for the row blend functions alone and then for the painter's image drawing, with and
 * without fills put off. Each test builds premultiplied ARGB pixels, composites them once through
 * Cairo and once through the code under test, and compares whole surfaces read back with pixelsOf.
 * The painter tests switch setDirectImageDrawingEnabled on each pass, so results[0] holds the
 * bytes drawn with it off and results[1] those drawn with it on.
 */
#include "platform/ui/CairoPainter.h"
#include "platform/ui/Image.h"
#include "platform/ui/PixelOver.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using platform::CairoPainter;
using platform::Rect;

class ImageOverTest : public testsupport::ProcessFixture { };

// Returns the surface's pixels row by row with each row's stride padding left out, so the vector
// holds exactly width times height entries and compares equal to a packed vector built the same
// way.
std::vector<std::uint32_t> pixelsOf(cairo_surface_t* surface)
{
    // Flushing first makes drawing Cairo still holds back land in the memory read below.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
        pixels.insert(pixels.end(), row, row + width);
    }
    return pixels;
}

// Precondition: pixels holds at least width times height packed entries; each row is copied to its
// stride offset in the surface.
void fill(cairo_surface_t* surface, const std::vector<std::uint32_t>& pixels)
{
    int width = cairo_image_surface_get_width(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        std::memcpy(cairo_image_surface_get_data(surface) + y * stride, pixels.data() + y * width,
            static_cast<std::size_t>(width) * 4);
    // Marks the surface changed, because its memory was written behind Cairo's back and Cairo may
    // otherwise keep older contents.
    cairo_surface_mark_dirty(surface);
}

// Every alpha beneath every destination byte, with components at, below and
// (saturating) above the alpha, and then runs of clear pixels among opaque
// ones: the row blend gives Cairo's own bytes.
TEST_F(ImageOverTest, RowBlendMatchesCairoForEveryAlphaAndByte)
{
    constexpr int side = 256;
    std::vector<std::uint32_t> source;
    std::vector<std::uint32_t> destination;
    // Destination pixel for d: alpha d, red 255 - d, green d, blue d * 7 masked to a byte; for d =
    // 10 that is 0x0af50a46.
    auto beneath = [](std::uint32_t d) { return d << 24 | (255 - d) << 16 | d << 8 | (d * 7 & 0xff); };
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t d = 0; d < 256; ++d) {
            // For alpha a, red equals a, green is below it (a / 3) and blue is above it, capped at
            // 255; a = 100 gives red 100, green 33, blue 109, and a = 250 gives blue 255.
            std::uint32_t low = a / 3;
            std::uint32_t over = std::min<std::uint32_t>(255, a + 9);
            // The two loops pair each of the 256 source alphas with each of the 256 destinations,
            // 65536 pixels in all.
            source.push_back(a << 24 | a << 16 | low << 8 | over);
            destination.push_back(beneath(d));
        }
    }
    for (std::uint32_t d = 0; d < 256; ++d) {
        // Pixels with d % 80 below 50 are clear and the rest are opaque grey, d copied into red,
        // green and blue, so d runs 0 to 49 clear, 50 to 79 opaque, 80 to 129 clear, and so on.
        source.push_back(d % 80 < 50 ? 0 : 0xff000000u | d * 0x10101u);
        destination.push_back(beneath(d));
    }
    // 65536 + 256 pixels make exactly 257 rows of 256.
    const int rows = static_cast<int>(source.size()) / side;
    cairo_surface_t* from = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, rows);
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, rows);
    fill(from, source);
    fill(to, destination);
    // Cairo's own result: the source painted over the destination with the context's default
    // operator.
    cairo_t* context = cairo_create(to);
    cairo_set_source_surface(context, from, 0, 0);
    cairo_paint(context);
    cairo_destroy(context);

    // Odd lengths, so that rows end between whole groups of lanes.
    for (std::size_t start = 0; start < source.size();) {
        // Chunk lengths run from 1 to 29 and are cut to what is left; starts 0, 1, 3, 7, 15 give
        // lengths 1, 2, 4, 8, 16, then start 31 gives 3.
        std::size_t count = std::min<std::size_t>(source.size() - start, 1 + start % 29);
        // Blends in place into the destination vector, which still holds the unblended pixels
        // because Cairo drew only into its own surface.
        platform::overRow(destination.data() + start, source.data() + start, count);
        start += count;
    }
    EXPECT_EQ(destination, pixelsOf(to));
    cairo_surface_destroy(from);
    cairo_surface_destroy(to);

    // Over one colour without reading the destination: as over a row of it.
    for (std::uint32_t colour : { 0xff000000u, 0xff1e78c8u, 0xffffffffu, 0x80402010u }) {
        // The expected row is built with overRow, already checked against Cairo above, over a row
        // filled with the colour; 0x80402010 is the one translucent colour.
        std::vector<std::uint32_t> expected(source.size(), colour);
        platform::overRow(expected.data(), source.data(), source.size());
        // Starting from a filler value, any pixel overColourRow skips or blends with what is
        // already there instead of with the colour shows as a mismatch.
        std::vector<std::uint32_t> written(source.size(), 0x12345678u);
        for (std::size_t start = 0; start < source.size();) {
            // Chunks of 1 to 31 here, so their boundaries fall elsewhere than in the loop above.
            std::size_t count = std::min<std::size_t>(source.size() - start, 1 + start % 31);
            platform::overColourRow(written.data() + start, source.data() + start, colour, count);
            start += count;
        }
        EXPECT_EQ(written, expected) << std::hex << colour;
    }
}

// Drawing an image through the painter gives the same bytes whether it is
// put over the target directly or composited by Cairo, wherever it lands
// and however the area being redrawn cuts it.
TEST_F(ImageOverTest, PainterDrawsImagesAsCairoDoesWithEveryClipAndPlacement)
{
    constexpr int width = 37;
    constexpr int height = 23;
    // A fixed seed makes the image the same on every run.
    std::mt19937 random(5);
    std::vector<std::uint32_t> pixels(width * height);
    for (auto& pixel : pixels) {
        // A quarter of the pixels are opaque, and each component is drawn at or below the alpha,
        // keeping every pixel valid premultiplied.
        std::uint32_t a = random() % 4 == 0 ? 255 : random() % 256;
        auto component = [&] { return static_cast<std::uint32_t>(random() % (a + 1)); };
        pixel = a << 24 | component() << 16 | component() << 8 | component();
    }
    // The stride is width * 4 because the vector holds rows with no padding.
    auto image = platform::Image::fromPremultipliedPixels(width, height, pixels.data(), width * 4, "random");
    ASSERT_TRUE(image);

    // flipped is passed to setFlipped as given; when it is false the painter is first turned so
    // rows run from the bottom.
    struct Case {
        const char* name;
        Rect rect;
        std::vector<Rect> clips;
        bool flipped;
        double opacity;
    };
    const std::vector<Case> cases {
        { "whole, upright", { 5, 3, width, height }, {}, true, 1 },
        { "whole, rows from the bottom", { 5, 3, width, height }, {}, false, 1 },
        { "cut by two areas", { 2, 4, width, height }, { { 0, 0, 20, 15 }, { 25, 10, 30, 40 } }, true, 1 },
        { "hanging over the edges", { -9, -6, width, height }, {}, true, 1 },
        { "hanging over the far edges", { 40, 30, width, height }, { { 30, 20, 30, 40 } }, false, 1 },
        { "a clip off whole pixels", { 3, 3, width, height }, { { 0.5, 0, 30, 30 } }, true, 1 },
        { "between pixels", { 3.5, 2, width, height }, {}, true, 1 },
        { "stretched", { 3, 2, width * 2, height }, {}, true, 1 },
        { "faded", { 3, 2, width, height }, {}, true, 0.5 },
    };
    for (const auto& test : cases) {
        std::vector<std::uint32_t> results[2];
        for (int direct = 0; direct < 2; ++direct) {
            CairoPainter::setDirectImageDrawingEnabled(direct == 1);
            platform::PngCanvas canvas(60, 45);
            // The background is translucent, so images blend onto a target whose alpha is not
            // full.
            cairo_set_source_rgba(canvas.context(), 0.2, 0.5, 0.7, 0.6);
            cairo_paint(canvas.context());
            CairoPainter painter(canvas.context());
            if (!test.flipped) {
                // As a window draws: rows from the bottom up.
                painter.translate(0, 45);
                // Translating by the canvas height, 45, before scaling by -1 brings the bottom row
                // to y = 0.
                painter.scale(1, -1);
            }
            painter.setFlipped(test.flipped);
            if (!test.clips.empty()) {
                // All rectangles go into one path before cairo_clip, so the area drawn is their
                // union.
                for (const auto& clip : test.clips)
                    cairo_rectangle(canvas.context(), clip.x(), clip.y(), clip.width(), clip.height());
                cairo_clip(canvas.context());
            }
            painter.drawImage(*image, test.rect, test.opacity);
            results[direct] = pixelsOf(canvas.surface());
        }
        // One comparison per case; a mismatch names the case.
        EXPECT_EQ(results[1], results[0]) << test.name;
    }
}

} // namespace

namespace {

// A window's redraw: an opaque background, then an image and other drawing
// over it, through a painter that lets fills wait for what covers them.
// Whatever the order and the clip, the bytes are Cairo's.
TEST_F(ImageOverTest, FillsPutOffUnderImagesGiveCairosBytes)
{
    constexpr int side = 19;
    std::mt19937 random(11);
    std::vector<std::uint32_t> pixels(side * side);
    for (auto& pixel : pixels) {
        std::uint32_t a = random() % 256;
        // Red is left at zero, and green and blue are at most the alpha, so every pixel is valid
        // premultiplied.
        pixel = a << 24 | static_cast<std::uint32_t>(random() % (a + 1)) << 8 | static_cast<std::uint32_t>(random() % (a + 1));
    }
    auto image = platform::Image::fromPremultipliedPixels(side, side, pixels.data(), side * 4, "random");
    ASSERT_TRUE(image);
    const platform::Color background = platform::Color::rgb255(30, 120, 200);

    struct Case {
        const char* name;
        std::vector<Rect> clips;
        // The drawing is run through the generic Painter, as a window's redraw would be.
        std::function<void(platform::Painter&)> draw;
    };
    const std::vector<Case> cases {
        { "image inside the fill", {}, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             p.drawImage(*image, { 6, 5, side, side });
         } },
        { "image inside the fill, cut by the area", { { 3, 2, 30, 20 } }, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             p.drawImage(*image, { 6, 5, side, side });
         } },
        { "image over the fill's edge", {}, [&](platform::Painter& p) {
             p.fillRect({ 10, 10, 30, 20 }, background);
             p.drawImage(*image, { 4, 3, side, side });
         } },
        { "two areas", { { 0, 0, 12, 40 }, { 20, 0, 30, 40 } }, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             p.drawImage(*image, { 6, 5, side, side });
         } },
        { "a line and a second fill after the image", {}, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             p.drawImage(*image, { 6, 5, side, side });
             p.drawLine({ 0, 0 }, { 50, 40 }, platform::Color::rgb255(255, 255, 0), 2);
             p.fillRect({ 30, 2, 10, 10 }, platform::Color::rgb255(0, 0, 0));
         } },
        { "a translucent fill, then a faded image", {}, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             // The fourth value given to rgb255 is the alpha, here half.
             p.fillRect({ 5, 5, 20, 20 }, platform::Color::rgb255(255, 0, 0, 0.5));
             p.drawImage(*image, { 6, 5, side, side }, 0.5);
         } },
        { "a fill between pixels, then the image", {}, [&](platform::Painter& p) {
             // Starting at x = 0.5, the fill covers only half of its first column.
             p.fillRect({ 0.5, 0, 40, 40 }, background);
             p.drawImage(*image, { 6, 5, side, side });
         } },
        { "fills inside fills, then the image", {}, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             p.fillRect({ 4, 3, 30, 30 }, platform::Color::rgb255(0, 0, 255));
             p.fillRect({ 4, 3, 30, 30 }, platform::Color::rgb255(0, 255, 0));
             p.drawImage(*image, { 6, 5, side, side });
         } },
        { "a fill over the last one's edge, cut by two areas", { { 0, 0, 12, 40 }, { 20, 0, 30, 40 } },
            [&](platform::Painter& p) {
                // No image here: fills that cross each other's edges, the third running past the
                // canvas, test fills alone.
                p.fillRect({ 10, 10, 30, 20 }, background);
                p.fillRect({ 0, 0, 50, 40 }, platform::Color::rgb255(0, 0, 255));
                p.fillRect({ 25, 20, 40, 40 }, platform::Color::rgb255(0, 255, 0));
                p.fillRect({ 45, 0, 5, 5 }, platform::Color::rgb255(255, 0, 0));
            } },
        { "a fill over the last one's edge, then a translucent one", {}, [&](platform::Painter& p) {
             p.fillRect({ 10, 10, 30, 20 }, background);
             p.fillRect({ 25, 20, 40, 40 }, platform::Color::rgb255(0, 255, 0));
             p.fillRect({ 0, 0, 20, 20 }, platform::Color::rgb255(255, 0, 0, 0.5));
         } },
        { "a fill left waiting", {}, [&](platform::Painter& p) {
             p.fillRect({ 0, 0, 50, 40 }, background);
             // Nothing is drawn after this fill, so it is still waiting when the painter ends.
             p.translate(3, 3);
         } },
    };
    for (const auto& test : cases) {
        for (bool upright : { true, false }) {
            std::vector<std::uint32_t> results[2];
            for (int direct = 0; direct < 2; ++direct) {
                CairoPainter::setDirectImageDrawingEnabled(direct == 1);
                platform::PngCanvas canvas(50, 40);
                // Here the clip is set before the painter exists, so it is in the canvas's own
                // coordinates.
                if (!test.clips.empty()) {
                    for (const auto& clip : test.clips)
                        cairo_rectangle(canvas.context(), clip.x(), clip.y(), clip.width(), clip.height());
                    cairo_clip(canvas.context());
                }
                {
                    // The painter lives only in this block, so it is destroyed before the surface
                    // is read and whatever it puts down at its end is in the compared bytes.
                    CairoPainter painter(canvas.context());
                    // Fills are put off in both passes; only direct image drawing changes between
                    // them.
                    painter.setDefersFills(true);
                    if (!upright) {
                        // As a window draws: rows from the bottom up.
                        painter.translate(0, 40);
                        painter.scale(1, -1);
                    }
                    painter.setFlipped(upright);
                    test.draw(painter);
                }
                results[direct] = pixelsOf(canvas.surface());
            }
            // Each case is checked upright and from the bottom, eleven cases giving 22
            // comparisons.
            EXPECT_EQ(results[1], results[0]) << test.name << (upright ? ", upright" : ", rows from the bottom");
        }
    }
}

} // namespace
