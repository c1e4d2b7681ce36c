/*
 * Checks how a Chartlet, a textured quad on the canvas, turns its centre, size and angle into four
 * GPU vertices, how it caches its vertex buffer, how its constructor maps view points into
 * content, and how it draws through the canvas. chartletAt makes a decoded chartlet and moves it;
 * cornersIn and expectCorner read the 128-byte vertex buffer back and compare positions, the fixed
 * z and w, and texture coordinates. The canvas tests use CanvasFixture and read pixels of its
 * screen target after committing the commands.
 */
#include "platform/gpu/Buffer.h"
#include "platform/gpu/Texture.h"
#include "tests/whiteboard/CanvasTestSupport.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "tests/whiteboard/documents/DocumentFixture.h"
#include "whiteboard/Brush/Chartlet.h"

#include <cstring>
#include <numbers>

namespace documenttest {
namespace {

using platform::Json;

// Decodes a record numbered 1 with texture id t, then overrides centre and size, so the record's
// own geometry never matters here.
std::shared_ptr<Chartlet> chartletAt(platform::Point center, platform::Size size)
{
    auto chartlet = Chartlet::decoded(chartletRecord(1, "t"));
    chartlet->setCenter(center);
    chartlet->setSize(size);
    return chartlet;
}

// The expected 128 bytes are 32 per corner; the copy reads exactly four shader::Vertex values from
// the start of the buffer.
std::array<shader::Vertex, 4> cornersIn(const std::shared_ptr<platform::gpu::Buffer>& buffer)
{
    std::array<shader::Vertex, 4> corners {};
    EXPECT_EQ(buffer->length(), 128u);
    std::memcpy(corners.data(), buffer->contents(), sizeof corners);
    return corners;
}

void expectCorner(const shader::Vertex& vertex, double x, double y, float u, float v)
{
    EXPECT_NEAR(vertex.position.x, x, 1e-4);
    EXPECT_NEAR(vertex.position.y, y, 1e-4);
    EXPECT_EQ(vertex.position.z, 0.0f);
    EXPECT_EQ(vertex.position.w, 1.0f);
    EXPECT_EQ(vertex.textCoord, (platform::gpu::Float2 { u, v }));
}

class ChartletTest : public testsupport::ProcessFixture { };

TEST_F(ChartletTest, CornersArePlacedByTheScreensBackingScale)
{
    // Centre (50, 25) and size (20, 10) give corners from (40, 20) to (60, 30) in points; at scale
    // 2 they double to (80, 40) and (120, 60). Corners go top-left, top-right, bottom-left,
    // bottom-right with texture coordinates from (0, 0) to (1, 1).
    auto chartlet = chartletAt({ 50, 25 }, { 20, 10 });
    auto quad = chartlet->buildChartletQuad(2);
    expectCorner(quad[0], 80, 40, 0, 0);
    expectCorner(quad[1], 120, 40, 1, 0);
    expectCorner(quad[2], 80, 60, 0, 1);
    expectCorner(quad[3], 120, 60, 1, 1);

    quad = chartlet->buildChartletQuad(1);
    expectCorner(quad[0], 40, 20, 0, 0);
    expectCorner(quad[3], 60, 30, 1, 1);

    // The vertex buffer is built on first request with the backing scale current then, so setting
    // 1 beforehand puts the first corner at (40, 20).
    enginetest::setBackingScale(1);
    auto corners = cornersIn(chartlet->vertex_buffer());
    // A 1x screen puts content points on pixels one to one.
    expectCorner(corners[0], 40, 20, 0, 0);
}

TEST_F(ChartletTest, AnAngleTurnsTheCornersAboutTheCentre)
{
    auto chartlet = chartletAt({ 50, 25 }, { 20, 10 });
    // At a quarter turn, the first corner's offset (-20, -10) from the pixel centre (100, 50)
    // becomes (-10, 20), giving (90, 70); the second's (20, -10) becomes (-10, -20), giving (90,
    // 30). Texture coordinates do not turn.
    chartlet->setAngle(std::numbers::pi / 2);
    auto quad = chartlet->buildChartletQuad(2);
    expectCorner(quad[0], 90, 70, 0, 0);
    expectCorner(quad[1], 90, 30, 1, 0);

    auto level = chartletAt({ 50, 25 }, { 20, 10 });
    auto unturned = level->buildChartletQuad(2);
    // Exact equality shows that a decoded chartlet with no angle set places its corners just as
    // one set to zero.
    level->setAngle(0.0);
    auto turnedByZero = level->buildChartletQuad(2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(unturned[i].position, turnedByZero[i].position) << i;
        EXPECT_EQ(unturned[i].textCoord, turnedByZero[i].textCoord) << i;
    }
}

TEST_F(ChartletTest, TheBufferIsBuiltOnceAndAReplacementIsKept)
{
    enginetest::setBackingScale(2);
    auto chartlet = chartletAt({ 50, 25 }, { 20, 10 });
    auto buffer = chartlet->vertex_buffer();
    ASSERT_TRUE(buffer);
    // The buffer is cached: moving the centre afterwards neither replaces nor rewrites it, so its
    // first corner stays at (80, 40).
    chartlet->setCenter({ 0, 0 });
    EXPECT_EQ(chartlet->vertex_buffer(), buffer) << "moving it later does not move the drawn picture";
    expectCorner(cornersIn(buffer)[0], 80, 40, 0, 0);

    // A null replacement is stored as is, and vertex_buffer returns it instead of building again.
    chartlet->setVertex_buffer(nullptr);
    EXPECT_FALSE(chartlet->vertex_buffer()) << "not rebuilt";
}

class ChartletOnCanvasTest : public canvastest::CanvasFixture { };

TEST_F(ChartletOnCanvasTest, TheConstructorTakesViewPointsThroughTheCanvasOffsetAndScale)
{
    // At canvas scale 2 the view point (100, 50) and size (40, 20) halve to centre (50, 25) and
    // size (20, 10); a chartlet made this way gets index 0.
    canvas->setScale(2);
    Chartlet chartlet({ 100, 50 }, { 40, 20 }, "t", 0.5, canvas);
    EXPECT_EQ(chartlet.center(), (platform::Point { 50, 25 }));
    EXPECT_EQ(chartlet.size(), (platform::Size { 20, 10 }));
    EXPECT_EQ(chartlet.angle(), 0.5);
    EXPECT_EQ(chartlet.index(), 0);
    EXPECT_EQ(chartlet.canvas(), canvas);

    canvas->setScale(1);
    // At scale 1 the content offset is added: (100, 50) plus (10, 5) gives (110, 55).
    canvas->setContentOffset({ 10, 5 });
    Chartlet scrolled({ 100, 50 }, { 40, 20 }, "t", 0, canvas);
    EXPECT_EQ(scrolled.center(), (platform::Point { 110, 55 }));
}

TEST_F(ChartletOnCanvasTest, ThePrinterShowsTheRegisteredTextureAndNothingWithoutOne)
{
    // Texels with alpha are stored premultiplied, as the printer composites.
    std::vector<std::uint8_t> rgba { 255, 0, 0, 255, 0, 0, 255, 128 };
    // Registers a 2 by 1 texture under id pair: an opaque red texel and a blue one with alpha 128.
    canvas->textureFromData(gputest::pngOf(2, 1, rgba), std::string("pair"));
    auto chartlet = Chartlet::decoded(chartletRecord(1, "pair", { 201, 305 }, { 20, 10 }));
    // With no canvas set, renderOn draws nothing, even though the pixels are then read from the
    // canvas's screen target.
    chartlet->renderOn(nullptr);
    canvas->screenTarget()->commitCommands();
    EXPECT_EQ(targetPixel({ 0, 0 }), 0u) << "no canvas, nothing drawn";

    // Once the canvas is set, a null target makes the chartlet draw into the canvas's screen
    // target. The quad covers just pixels 19 and 20 of row 30: opaque red on the left, blue stored
    // premultiplied as (128, 0, 0, 128) in BGRA order on the right, and the neighbours stay empty.
    chartlet->setCanvas(canvas);
    chartlet->renderOn(nullptr);
    canvas->screenTarget()->commitCommands();
    EXPECT_EQ(targetPixel({ 19, 30 }), platform::gpu::Texture::packBGRA(0, 0, 255, 255));
    EXPECT_EQ(targetPixel({ 20, 30 }), platform::gpu::Texture::packBGRA(128, 0, 0, 128));
    EXPECT_EQ(targetPixel({ 18, 30 }), 0u);
    EXPECT_EQ(targetPixel({ 21, 30 }), 0u);

    // A texture id that the canvas has not registered draws nothing.
    auto unknown = Chartlet::decoded(chartletRecord(2, "unknown", { 800, 800 }, { 100, 100 }));
    unknown->setCanvas(canvas);
    unknown->renderOn(nullptr);
    canvas->screenTarget()->commitCommands();
    EXPECT_EQ(targetPixel({ 80, 80 }), 0u);

    auto orphan = Chartlet::decoded(chartletRecord(3, "pair", { 800, 800 }, { 100, 100 }));
    {
        auto passing = platform::create<Canvas>(platform::Rect { 0, 0, kWidth, kHeight });
        orphan->setCanvas(passing);
    }
    EXPECT_FALSE(orphan->canvas()) << "held weakly";
    orphan->renderOn(canvas->screenTarget());
    canvas->screenTarget()->commitCommands();
    EXPECT_EQ(targetPixel({ 80, 80 }), 0u);
}

} // namespace
} // namespace documenttest
