/*
 * Checks the rasterizer behind the device: rounding of stored components, a single dab, and the
 * blend table of brush, eraser and printer. Above all, its span-filling shortcuts must give byte
 * for byte what shading each pixel alone gives, over random strokes, self-crossing strokes, dabs
 * at exact rim positions and whiteboard-like polylines. Further tests cover an exact copy pass,
 * seamless turned quads, clear passes, draws without a pipeline, and draws that ask for more
 * vertices than the bound buffer holds. The shortcut switches are process-wide, and the comparison
 * helper sets them back on after each draw.
 */
#include "platform/gpu/BlendState.h"
#include "platform/gpu/Rasterizer.h"
#include "tests/platform/gpu/GpuTestSupport.h"

#include <cmath>
#include <random>

namespace gputest {
namespace {

class RasterizerTest : public GpuFixture {
protected:
    // Draws the dabs onto like targets, with the shortcuts (at the widest
    // vectors the processor has and at the narrowest) and pixel by pixel, and
    // tells whether the bytes agree.
    bool spansEqualShading(const std::shared_ptr<RenderPipelineState>& dot, const std::vector<PointVertex>& points,
        std::size_t width, std::size_t height, ClearColor background)
    {
        // Each call makes a fresh target with the same background and draws the same points, so
        // only the switches differ between the three results.
        auto drawn = [&](bool fast, bool widest) {
            auto target = texture(width, height);
            fill(target, background);
            // The switches are static, so they are set back on at once; otherwise the next draw in
            // any test would keep these settings.
            Rasterizer::setFastPathsEnabled(fast);
            Rasterizer::setWidestVectorsEnabled(widest);
            drawPoints(target, dot, points);
            Rasterizer::setFastPathsEnabled(true);
            Rasterizer::setWidestVectorsEnabled(true);
            return bytesOf(*target);
        };
        // With fast paths off, the draw gives the pixel-by-pixel reference; the shortcuts at both
        // vector widths must match it.
        auto slow = drawn(false, true);
        return drawn(true, true) == slow && drawn(true, false) == slow;
    }
};

TEST(StoredComponentTest, RoundsHalvesUpClampsAndRoundTripsEveryByte)
{
    // 0.5 is 127.5 of 255 and rounds up to 128; 127.49 stays at 127.
    EXPECT_EQ(storeComponent(0.5f), 128);
    EXPECT_EQ(storeComponent(127.49f / 255.0f), 127);
    EXPECT_EQ(storeComponent(-0.2f), 0);
    EXPECT_EQ(storeComponent(1.7f), 255);
    // Out-of-range values clamp, and NaN stores as 0.
    EXPECT_EQ(storeComponent(std::nanf("")), 0);
    // componentTable maps each byte to a float that stores back to the same byte.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(storeComponent(componentTable()[byte]), byte);
}

TEST_F(RasterizerTest, OneUntexturedDabGivesItsColourOnTheDiscAndNothingElsewhere)
{
    auto target = texture(40, 30);
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    // A palette red, opaque.
    Float4 red { 0xF5 / 255.0f, 0x4A / 255.0f, 0x45 / 255.0f, 1 };
    // Size 10 is a disc of radius 5 centred at (20, 12).
    drawPoints(target, dot, { dab(20, 12, 10, red) });

    int covered = 0;
    for (std::size_t y = 0; y < 30; ++y) {
        for (std::size_t x = 0; x < 40; ++x) {
            double dx = x + 0.5 - 20;
            double dy = y + 0.5 - 12;
            // A pixel is covered when its centre lies within the radius, rim included. The opaque
            // brush stores the exact colour, with red as the third argument because packBGRA puts
            // blue first, and the fresh target stays zero elsewhere.
            std::uint32_t expected = dx * dx + dy * dy <= 25 ? Texture::packBGRA(0x45, 0x4A, 0xF5, 0xFF) : 0;
            ASSERT_EQ(target->pixel(x, y), expected) << "at " << x << ", " << y;
            covered += expected != 0;
        }
    }
    EXPECT_EQ(covered, 80); // the pixel centres within 5 of (20, 12)
}

// One row of the blend table: a blend, the background, the dab colour and the expected packed
// pixel at the dab centre.
struct BlendCase {
    const char* name;
    BlendState blend;
    ClearColor beneath;
    Float4 color;
    std::uint32_t expected;
};

TEST_F(RasterizerTest, BlendTableOfBrushEraserAndPrinter)
{
    ClearColor transparent { 0, 0, 0, 0 };
    ClearColor white { 1, 1, 1, 1 };
    // Brush over white: red 1*0.5 + 1*0.5 = 1 gives 255, green and blue 0 + 0.5 give 128, and
    // alpha 0.5 + 0.5 gives 255. Printer over white: red 0.25 + 0.5 = 0.75 gives 191.
    const BlendCase cases[] = {
        // Red at opacity 0.5: straight colour blended by its alpha.
        { "brush over transparent", brushBlend(), transparent, { 1, 0, 0, 0.5f }, Texture::packBGRA(0, 0, 128, 128) },
        { "brush over white", brushBlend(), white, { 1, 0, 0, 0.5f }, Texture::packBGRA(128, 128, 255, 255) },
        { "opaque brush over white", brushBlend(), white, { 0, 0, 1, 1 }, Texture::packBGRA(255, 0, 0, 255) },
        // The eraser keeps colour * (1 - a) and lowers alpha by a.
        { "eraser of alpha 1", eraserBlend(), white, { 0, 0, 0, 1 }, 0 },
        { "eraser of alpha 0.5", eraserBlend(), white, { 0, 0, 0, 0.5f }, Texture::packBGRA(128, 128, 128, 128) },
        // The printer takes premultiplied colour: (0.25, 0, 0, 0.5) is red at half alpha.
        { "printer over transparent", printerBlend(), transparent, { 0.25f, 0, 0, 0.5f }, Texture::packBGRA(0, 0, 64, 128) },
        { "printer over white", printerBlend(), white, { 0.25f, 0, 0, 0.5f }, Texture::packBGRA(128, 128, 191, 255) },
    };
    for (const auto& c : cases) {
        auto target = texture(8, 8);
        fill(target, c.beneath);
        drawPoints(target, pipeline("vertex_point_func", "fragment_point_func_without_texture", c.blend),
            { dab(4, 4, 4, c.color) });
        EXPECT_EQ(target->pixel(4, 4), c.expected) << c.name;
        // The dab of size 4 at (4, 4) reaches only 2 pixels out, so pixel (0, 0) must still hold
        // the cleared background as storePixel encodes it.
        EXPECT_EQ(target->pixel(0, 0), storePixel({ float(c.beneath.red), float(c.beneath.green),
                                           float(c.beneath.blue), float(c.beneath.alpha) }))
            << c.name << ": outside the dab";
    }
}

// Random strokes of dabs, some opaque and some translucent, in a few colours,
// partly off the target.
std::vector<PointVertex> randomStrokes(std::mt19937& random, int strokes, float width, float height, float largest = 30)
{
    // Positions range 20 pixels beyond each edge, so some dabs are clipped; three palette entries
    // are opaque and two translucent.
    std::uniform_real_distribution<float> x(-20, width + 20);
    std::uniform_real_distribution<float> y(-20, height + 20);
    std::uniform_real_distribution<float> size(0.5f, largest);
    std::uniform_int_distribution<int> colour(0, 4);
    const Float4 palette[] = { { 1, 0.2f, 0.2f, 1 }, { 0.1f, 0.6f, 0.9f, 1 }, { 0, 0, 0, 1 }, { 0.3f, 0.9f, 0.1f, 0.5f },
        { 1, 1, 1, 0.25f } };
    std::vector<PointVertex> points;
    for (int s = 0; s < strokes; ++s) {
        float px = x(random);
        float py = y(random);
        float qx = x(random);
        float qy = y(random);
        float dabSize = size(random);
        Float4 color = palette[colour(random)];
        // Each stroke gets 1 + floor(length) dabs spaced under a pixel apart, with t below 1, so
        // the end point itself is never stamped. A length of 3.7 gives 4 dabs at t = 0, 0.25, 0.5
        // and 0.75.
        int count = 1 + static_cast<int>(std::hypot(qx - px, qy - py));
        for (int i = 0; i < count; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(count);
            points.push_back(dab(px + t * (qx - px), py + t * (qy - py), dabSize, color));
        }
    }
    return points;
}

TEST_F(RasterizerTest, SpanFillOfDabsEqualsShadingEveryPixel)
{
    // A fixed seed keeps the strokes the same on every run, so a failing round can be replayed.
    std::mt19937 random(20240611);
    for (auto blend : { brushBlend(), printerBlend(), eraserBlend() }) {
        auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", blend);
        for (int round = 0; round < 6; ++round) {
            auto points = randomStrokes(random, 12, 97, 61);
            // A translucent background makes each blend act on existing colour and alpha.
            ASSERT_TRUE(spansEqualShading(dot, points, 97, 61, ClearColor { 0.2, 0.3, 0.4, 0.5 })) << "round " << round;
        }
    }
}

// Narrow dots find their spans differently from wide ones (more than 64
// columns): both give the bytes of shading pixel by pixel.
TEST_F(RasterizerTest, SpanFillOfNarrowAndWideDabsEqualsShadingEveryPixel)
{
    std::mt19937 random(7);
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    for (int round = 0; round < 4; ++round) {
        // Dabs up to 140 pixels wide, so many cross the 64-column line named above.
        auto points = randomStrokes(random, 6, 230, 170, 140);
        ASSERT_TRUE(spansEqualShading(dot, points, 230, 170, ClearColor { 0, 0, 0, 0 })) << "round " << round;
    }
}

// A stroke that runs back over itself, a pixel a step: later dabs mostly
// fall within the spans still pending from earlier ones.
TEST_F(RasterizerTest, SpanFillOfAStrokeCrossingItselfEqualsShadingEveryPixel)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> offset(0, 1);
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    for (float size : { 2.0f, 3.5f, 10.0f, 17.25f, 40.0f }) {
        std::vector<PointVertex> points;
        float x0 = 5 + offset(random);
        float y0 = 5 + offset(random);
        for (int turn = 0; turn < 6; ++turn) {
            for (int i = 0; i < 70; ++i) {
                // Even turns walk t from 0 to 69 and odd ones back from 70 down to 1, each leg
                // shifted 0.37 pixels down, so each leg lies almost on the last.
                float t = static_cast<float>(turn % 2 ? 70 - i : i);
                points.push_back(dab(x0 + t, y0 + t * 0.6f + static_cast<float>(turn) * 0.37f, size, { 0.9f, 0.3f, 0.1f, 1 }));
            }
        }
        EXPECT_TRUE(spansEqualShading(dot, points, 97, 61, ClearColor { 0, 0, 0, 0 })) << "size " << size;
    }
}

// Dabs on a grid of quarter pixels, every size in half pixels up to 66:
// many rims pass through pixel centres or within a rounding error of them,
// where only the exact test may decide. Each dab is drawn alone so that no
// other dab hides a wrong pixel.
TEST_F(RasterizerTest, DabsOnAQuarterPixelGridEqualShadingEveryPixelAtTheirRims)
{
    std::mt19937 random(64);
    // From 0 to 320 quarters, giving centres from 0 to 80 in steps of 0.25.
    std::uniform_int_distribution<int> quarters(0, 4 * 80);
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    // 131 sizes from 1 to 66 in half pixels, with 12 random centres each.
    for (int halves = 2; halves <= 132; ++halves) {
        float size = static_cast<float>(halves) / 2.0f;
        for (int i = 0; i < 12; ++i) {
            float x = static_cast<float>(quarters(random)) / 4.0f;
            float y = static_cast<float>(quarters(random)) / 4.0f;
            EXPECT_TRUE(spansEqualShading(dot, { dab(x, y, size, { 0.9f, 0.3f, 0.1f, 1 }) }, 80, 80, ClearColor { 0, 0, 0, 0 }))
                << "size " << size << " at " << x << ", " << y;
        }
    }
}

// A stroke as the whiteboard stamps it: dabs one point apart along a
// polyline, in one colour and size.
struct StrokeCase {
    const char* name;
    std::size_t width;
    std::size_t height;
    std::vector<Float2> path;
    float size;
    Float4 color;
};

std::vector<PointVertex> stampedAlong(const StrokeCase& stroke)
{
    // The path must hold at least one point; the first point is stamped once.
    std::vector<PointVertex> dabs { dab(stroke.path.front().x, stroke.path.front().y, stroke.size, stroke.color) };
    for (std::size_t i = 1; i < stroke.path.size(); ++i) {
        Float2 from = stroke.path[i - 1];
        Float2 to = stroke.path[i];
        // Each segment gets at least one step, otherwise floor(length) dabs that end exactly on
        // the segment's end and never repeat its start. A segment of length 2.5 gets dabs at t =
        // 0.5 and 1.
        int steps = std::max(1, static_cast<int>(std::hypot(to.x - from.x, to.y - from.y)));
        for (int k = 1; k <= steps; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(steps);
            dabs.push_back(dab(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), stroke.size, stroke.color));
        }
    }
    return dabs;
}

// A zigzag of `turns` legs across the whole target and back, so that the
// stroke runs over itself many times.
std::vector<Float2> zigzag(float width, float height, int turns)
{
    std::vector<Float2> path;
    for (int i = 0; i <= turns; ++i) {
        // turns + 1 points alternate between near the left and near the right edge, with rows
        // evenly spaced from 0.37 to height + 0.37. 40 turns on a height of 120 step 3 pixels a
        // leg.
        float y = height * static_cast<float>(i) / static_cast<float>(turns) + 0.37f;
        path.push_back({ i % 2 ? width - 3.3f : 2.6f, y });
    }
    return path;
}

// Each stroke alone, and all of them one after the other in one draw, give
// the same bytes with merged spans as shading every dab pixel by pixel.
TEST_F(RasterizerTest, StrokesDrawnWithMergedSpansEqualShadingEveryDab)
{
    const Float4 red { 0xF5 / 255.0f, 0x4A / 255.0f, 0x45 / 255.0f, 1 };
    const Float4 blue { 0.1f, 0.3f, 0.9f, 1 };
    const Float4 halfRed { 0xF5 / 255.0f, 0x4A / 255.0f, 0x45 / 255.0f, 0.5f };
    const Float4 faintGreen { 0.2f, 0.8f, 0.3f, 0.1f };
    // In the enormous cases, a radius of 500000 from x = -499980 puts the rim at x = 20,
    // mid-target, and a size of 1e30 covers every pixel, so precision far from the centre is
    // tested too.
    const std::vector<StrokeCase> cases {
        { "one dab", 40, 30, { { 20.3f, 12.8f } }, 10, red },
        { "one dab, a pixel wide", 40, 30, { { 20.5f, 12.5f } }, 1, red },
        { "one dab, less than a pixel", 40, 30, { { 7.1f, 3.9f } }, 0.6f, blue },
        { "one translucent dab", 40, 30, { { 20.3f, 12.8f } }, 10, halfRed },
        // Pixel centres exactly on the rim (3-4-5 and 5-12-13 triangles):
        // float rounding alone decides them.
        { "rim through pixel centres", 40, 30, { { 20.5f, 12.5f } }, 10, red },
        { "rim through pixel centres, odd size", 40, 40, { { 20, 20 } }, 5, red },
        { "rim through pixel centres, wide", 60, 60, { { 30.5f, 30.5f } }, 26, red },
        { "rim through pixel centres, very wide", 120, 120, { { 60.5f, 60.5f } }, 50, blue },
        { "dabs on pixel centres", 60, 40, { { 10.5f, 20.5f }, { 50.5f, 20.5f }, { 50.5f, 30.5f } }, 10, red },
        { "horizontal", 80, 40, { { 5.25f, 20.4f }, { 70.5f, 20.4f } }, 10, red },
        { "vertical", 40, 80, { { 20.7f, 4 }, { 20.7f, 75.2f } }, 9.5f, blue },
        { "diagonal", 80, 80, { { 3, 4.1f }, { 76.6f, 71.3f } }, 12, red },
        { "shallow", 120, 40, { { 3, 10.1f }, { 116.6f, 27.9f } }, 7.25f, red },
        { "turning back", 80, 60, { { 10, 10 }, { 60.5f, 35.2f }, { 12.2f, 40.8f }, { 70, 8.4f } }, 6, blue },
        { "hairline", 60, 60, { { 2, 58 }, { 57.5f, 1.5f }, { 30, 55 } }, 1.5f, red },
        { "wide", 200, 160, { { 40, 40 }, { 150.5f, 110.25f } }, 90, red },
        { "translucent", 80, 60, { { 10, 10 }, { 60.5f, 35.2f }, { 12.2f, 40.8f } }, 8, halfRed },
        { "faint and wide", 120, 90, { { 10, 80 }, { 100, 12 } }, 70, faintGreen },
        { "clipped at every edge", 50, 40, { { -6, -5 }, { 55, 3 }, { 47, 45 }, { -4, 37 }, { 2, -8 } }, 14, red },
        { "entirely outside", 30, 30, { { -20, -20 }, { 60, -20 } }, 12, red },
        { "enormous, its rim crossing the target", 40, 30, { { -499980, 15 }, { -499979, 16 } }, 1e6f, red },
        { "enormous, covering the target", 40, 30, { { 20, 15 } }, 1e30f, blue },
        { "crossing a corner", 30, 30, { { -8, 22 }, { 22, -8 } }, 20, halfRed },
        { "long, over itself", 160, 120, zigzag(160, 120, 40), 10, red },
        { "long, wide, over itself", 300, 220, zigzag(300, 220, 24), 20, blue },
        { "long, translucent, over itself", 160, 120, zigzag(160, 120, 30), 10, halfRed },
    };
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    for (const auto& stroke : cases) {
        for (ClearColor background : { ClearColor { 0, 0, 0, 0 }, ClearColor { 1, 1, 1, 1 } }) {
            EXPECT_TRUE(spansEqualShading(dot, stampedAlong(stroke), stroke.width, stroke.height, background))
                << stroke.name << " over " << (background.alpha ? "white" : "transparent");
        }
    }
    // One draw of strokes in turn: opaque ones over translucent ones and
    // back, each colour's spans filled in the order drawn.
    std::vector<PointVertex> all;
    // Each path is scaled onto a 300 by 220 target while the dab size stays, so all strokes share
    // one draw in case order.
    for (const auto& stroke : cases) {
        StrokeCase moved = stroke;
        for (auto& point : moved.path)
            point = { point.x * 300.0f / static_cast<float>(stroke.width), point.y * 220.0f / static_cast<float>(stroke.height) };
        auto dabs = stampedAlong(moved);
        all.insert(all.end(), dabs.begin(), dabs.end());
    }
    EXPECT_TRUE(spansEqualShading(dot, all, 300, 220, ClearColor { 0.2, 0.3, 0.4, 0.5 }));
}

TEST_F(RasterizerTest, CopyPassIsByteIdenticalToItsSourceWithAndWithoutRowCopies)
{
    auto source = texture(123, 77);
    std::mt19937 random(7);
    // Random 32-bit words make the bytes differ, alpha included, so a copy that blends or drops a
    // channel shows.
    for (std::size_t i = 0; i < 123 * 77; ++i)
        source->pixels()[i] = random();
    auto copy = pipeline("vertex_render_target", "fragment_render_target", {});
    for (bool fast : { true, false }) {
        Rasterizer::setFastPathsEnabled(fast);
        auto target = texture(123, 77);
        fill(target, { 1, 0, 1, 1 });
        // Clear wipes the fill first, so each byte compared comes from the copy.
        drawQuad(target, copy, quad(0, 0, 123, 77), source, LoadAction::Clear);
        EXPECT_EQ(bytesOf(*target), bytesOf(*source)) << (fast ? "row copies" : "pixel by pixel");
    }
}

TEST_F(RasterizerTest, TurnedQuadCoversEachPixelOnceWithoutSeamOrHole)
{
    // A translucent texture drawn with premultiplied blending: a pixel covered
    // twice along the diagonal would come out darker, a hole transparent.
    auto source = texture(16, 16);
    // Premultiplied red 100 at alpha 100: printer blending over a transparent target stores it
    // unchanged. A second cover would give 100 + 100 * 155 / 255, about 161.
    std::fill(source->pixels(), source->pixels() + 256, Texture::packBGRA(0, 0, 100, 100));
    auto printer = pipeline("vertex_printer_func", "fragment_render_target", printerBlend());
    for (float angle : { 0.3f, 1.1f, 2.0f }) {
        auto target = texture(64, 64);
        float c = std::cos(angle);
        float s = std::sin(angle);
        auto corner = [&](float dx, float dy, Float2 uv) {
            // Rotates the offset from (32, 32) by the angle, so the quad is a 40-pixel square
            // turned about the target centre.
            return QuadVertex { { 32 + dx * c + dy * s, 32 + dy * c - dx * s, 0, 1 }, uv };
        };
        drawQuad(target, printer,
            { corner(-20, -20, { 0, 0 }), corner(20, -20, { 1, 0 }), corner(-20, 20, { 0, 1 }), corner(20, 20, { 1, 1 }) },
            source);
        for (std::size_t y = 0; y < 64; ++y) {
            for (std::size_t x = 0; x < 64; ++x) {
                std::uint32_t p = target->pixel(x, y);
                ASSERT_TRUE(p == 0 || p == Texture::packBGRA(0, 0, 100, 100)) << x << ", " << y;
                double dx = x + 0.5 - 32;
                double dy = y + 0.5 - 32;
                // Centres within 19 of the middle lie at least a pixel inside the square, so each
                // of them must be covered.
                if (std::hypot(dx, dy) < 19) {
                    ASSERT_NE(p, 0u) << "hole at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(RasterizerTest, ClearPassFillsWithTheClearColourAndDrawsWithoutPipelineAreSkipped)
{
    auto target = texture(4, 4);
    fill(target, { 0, 0.5, 1, 1 });
    // 0.5 of 255 rounds up to 128; the arguments run blue, green, red, alpha.
    EXPECT_EQ(target->pixel(3, 3), Texture::packBGRA(255, 128, 0, 255));

    auto buffer = queue->commandBuffer();
    auto encoder = buffer->renderCommandEncoder(loadPass(target));
    // No pipeline is set, so the draw is skipped and logged, and the pixels stay as cleared.
    encoder->drawPrimitives(PrimitiveType::Point, 0, 1);
    encoder->endEncoding();
    buffer->commit();
    EXPECT_EQ(target->pixel(3, 3), Texture::packBGRA(255, 128, 0, 255));
    EXPECT_TRUE(log().contains("without a pipeline"));
}

TEST_F(RasterizerTest, PointsBeyondTheBoundBufferEndTheDrawInsteadOfReadingPastIt)
{
    auto target = texture(20, 20);
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    std::vector<PointVertex> points { dab(5, 5, 4, { 1, 1, 1, 1 }) };
    auto buffer = queue->commandBuffer();
    auto encoder = buffer->renderCommandEncoder(loadPass(target));
    encoder->setRenderPipelineState(dot);
    // The buffer holds exactly one vertex.
    encoder->setVertexBuffer(device->newBuffer(points.data(), sizeof(PointVertex), ResourceOptions::Default), 0, 0);
    encoder->setVertexBuffer(matrixFor(*target), 0, 1);
    encoder->setVertexBuffer(identityTransform(), 0, 2);
    // A million vertices are asked for; the draw stops after the one bound.
    encoder->drawPrimitives(PrimitiveType::Point, 0, 1000000);
    // start + count wraps to 1 in size_t arithmetic, which the draw must not take for an in-bounds
    // range.
    encoder->drawPrimitives(PrimitiveType::Point, std::size_t(-1), 2);
    encoder->endEncoding();
    buffer->commit();
    EXPECT_EQ(target->pixel(5, 5), Texture::packBGRA(255, 255, 255, 255));
}

TEST_F(RasterizerTest, ADrawEndsAtTheLastBoundPointEvenAfterManyPoints)
{
    auto target = texture(400, 20);
    auto dot = pipeline("vertex_point_func", "fragment_point_func_without_texture", brushBlend());
    std::vector<PointVertex> points;
    for (int i = 0; i < 300; ++i)
        points.push_back(dab(static_cast<float>(i) + 0.5f, 10.5f, 1, { 1, 1, 1, 1 }));
    auto buffer = queue->commandBuffer();
    auto encoder = buffer->renderCommandEncoder(loadPass(target));
    encoder->setRenderPipelineState(dot);
    encoder->setVertexBuffer(device->newBuffer(points.data(), points.size() * sizeof(PointVertex), ResourceOptions::Default), 0, 0);
    encoder->setVertexBuffer(matrixFor(*target), 0, 1);
    encoder->setVertexBuffer(identityTransform(), 0, 2);
    // 1000 vertices are asked for and 300 bound: pixel 299 is drawn and pixel 300 stays untouched.
    encoder->drawPrimitives(PrimitiveType::Point, 0, 1000);
    encoder->endEncoding();
    buffer->commit();
    EXPECT_EQ(target->pixel(0, 10), Texture::packBGRA(255, 255, 255, 255));
    EXPECT_EQ(target->pixel(299, 10), Texture::packBGRA(255, 255, 255, 255));
    EXPECT_EQ(target->pixel(300, 10), 0u);
}

} // namespace
} // namespace gputest
