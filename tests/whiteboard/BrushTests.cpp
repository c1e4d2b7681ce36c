/*
 * Tests brushes on a small test canvas: their defaults and generated names, and the segments they
 * make from points and from pans that carry force. It also checks which texture and fragment
 * shader they pick, and that a refused pipeline draws nothing. Finally, strokes drawn batch by
 * batch while being recorded must leave the same pixels as redrawing the recorded elements.
 */
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/BezierGenerator.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/Brush/LineStrip.h"

#include <random>

namespace enginetest {
namespace {

class BrushTest : public testsupport::ProcessFixture {
protected:
    std::shared_ptr<TestCanvas> canvas = std::make_shared<TestCanvas>(platform::Size { 120, 90 });
};

TEST_F(BrushTest, NewBrushHasItsDefaultsAndAFreshNameWhenNoneIsGiven)
{
    auto a = Brush::create(std::nullopt, std::nullopt, canvas);
    auto b = Brush::create(std::nullopt, std::nullopt, canvas);
    // A brush made without a name gets a generated name 36 characters long, different for each
    // brush.
    EXPECT_EQ(a->name().size(), 36u);
    EXPECT_NE(a->name(), b->name());
    EXPECT_EQ(a->pointSize(), 4);
    EXPECT_EQ(a->renderingColor(), KPColor(0, 0, 0, 1));
    EXPECT_TRUE(a->pipelineState());
    a->makeCurrent();
    EXPECT_EQ(canvas->currentBrush, a);
}

TEST_F(BrushTest, SegmentsCarrySizeStepForceAndColourOnRequest)
{
    auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    // With force 1 at both ends, one segment comes back spanning the two points, with point size
    // 4, step 1 and no colour, since none was asked for.
    auto plain = brush->segmentsBetweenPans({ { 10, 20 }, 1 }, { { 13, 24 }, 1 });
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].begin, (platform::Point { 10, 20 }));
    EXPECT_EQ(plain[0].end, (platform::Point { 13, 24 }));
    EXPECT_EQ(plain[0].pointSize, 4);
    EXPECT_EQ(plain[0].pointStep, 1);
    EXPECT_FALSE(plain[0].color);

    brush->setForceSensitive(2);
    // Once force-sensitive, the size follows the forces at the ends: going from 0.5 to 1.0 it
    // comes out at 1.1025 instead of 4.
    EXPECT_NEAR(brush->segmentsBetweenPans({ { 0, 0 }, 0.5 }, { { 1, 0 }, 1.0 })[0].pointSize, 1.1025, 1e-12);

    brush->setColor(platform::Color::rgb(1, 0, 0));
    brush->setOpacity(0.5);
    // The final true asks for the colour, which carries the opacity as its alpha: red at 0.5.
    EXPECT_EQ(brush->segmentsBetweenPoints({ 0, 0 }, { 1, 1 }, std::nullopt, true)[0].color, KPColor(1, 0, 0, 0.5f));
    EXPECT_TRUE(brush->closingSegments({ { 1, 1 }, 1 }).empty());

    // At screen scale 2 the points are halved, so (10,20) becomes (5,10), and so is the point
    // size, 4 to 2, unless the brush scales with the canvas.
    canvas->screenTarget()->setScale(2);
    auto scaled = brush->segmentsBetweenPoints({ 10, 20 }, { 12, 20 });
    EXPECT_EQ(scaled[0].begin, (platform::Point { 5, 10 }));
    EXPECT_EQ(scaled[0].pointSize, 2);
    brush->setScaleWithCanvas(true);
    EXPECT_EQ(brush->segmentsBetweenPoints({ 10, 20 }, { 12, 20 })[0].pointSize, 4);
}

TEST_F(BrushTest, TextureIdPicksTheTexturedShaderOnlyWhenTheTextureIsRegistered)
{
    // No texture is registered under this id, so the brush has none and uses the shader without
    // texture.
    auto unknown = Brush::create(std::string("chalk"), std::string("nowhere"), canvas);
    EXPECT_FALSE(unknown->texture());
    auto library = loadShaderLibrary(systemDevice());
    EXPECT_EQ(unknown->fragmentShader(*library)->name(), "fragment_point_func_without_texture");

    auto stamp = systemDevice()->newTexture(
        platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::BGRA8Unorm, 4, 4, false));
    // The texture is registered under the id before the brush that names it is created.
    canvas->textures["grain"] = std::make_shared<KPTexture>("grain", stamp);
    auto textured = Brush::create(std::string("chalk"), std::string("grain"), canvas);
    EXPECT_EQ(textured->texture(), stamp);
    EXPECT_EQ(textured->fragmentShader(*library)->name(), "fragment_point_func");
}

// A brush whose library lacks its fragment function.
class BrokenBrush : public Brush {
public:
    using Brush::Brush;
    // Asks the given library for a function of this name. The test below expects the pipeline
    // built with it to be refused for having no fragment function.
    std::shared_ptr<const platform::gpu::ShaderFunction> fragmentShader(const platform::gpu::Library& library) override
    {
        return library.newFunction("fragment_sparkle");
    }
};

TEST_F(BrushTest, APipelineTheDeviceRefusesIsReportedAndTheBrushDrawsNothing)
{
    auto broken = Brush::create<BrokenBrush>(std::string("broken"), std::nullopt, canvas);
    EXPECT_FALSE(broken->pipelineState());
    EXPECT_TRUE(log().contains("Metal initialize failed: the pipeline has no fragment function"));
    // Drawing with the brush that has no pipeline must open no command buffer on the screen
    // target.
    LineStrip strip({ line({ 1, 1 }, { 9, 9 }) }, broken);
    broken->drawStrip(strip, nullptr);
    EXPECT_FALSE(canvas->screenTarget()->commandBuffer());
}

TEST_F(BrushTest, EmptyStripOpensNoCommandBuffer)
{
    auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    LineStrip empty({}, brush);
    brush->drawStrip(empty, nullptr);
    EXPECT_FALSE(canvas->screenTarget()->commandBuffer());
}

// Feeds mouse positions the way the canvas does: each batch of smoothed
// points becomes segments that are recorded and drawn at once as a
// short-lived strip.
void drawLive(CanvasData& data, const std::shared_ptr<Brush>& brush, RenderTarget& screen,
    const std::vector<platform::Point>& positions)
{
    BezierGenerator smoother;
    smoother.startAt(positions.front());
    std::optional<Pan> last;
    auto feed = [&](platform::Point p) {
        auto smoothed = smoother.addPoint(p);
        // Until the smoother returns two points, there is no segment to draw.
        if (smoothed.size() < 2)
            return;
        // The first batch starts at its own first point; later batches start at the pan where the
        // previous one ended, so batches join without a gap.
        Pan from = last.value_or(Pan { smoothed.front(), 1 });
        std::vector<KPLine> lines;
        for (std::size_t i = 1; i < smoothed.size(); ++i) {
            Pan to { smoothed[i], 1 };
            auto segment = brush->segmentsBetweenPans(from, to);
            lines.insert(lines.end(), segment.begin(), segment.end());
            from = to;
        }
        last = from;
        // The same lines are recorded in the data and drawn at once. Committing after each batch
        // makes every batch reach the texture before the next one is fed.
        data.appendStrokeLines(lines, brush);
        LineStrip batch(lines, brush);
        brush->drawStrip(batch, nullptr);
        screen.commitCommands();
    };
    for (auto p : positions)
        feed(p);
    data.closeCurrentElement();
}

TEST_F(BrushTest, DrawingLiveGivesTheSamePixelsAsRedrawingTheElements)
{
    // The fixed seed gives the same positions on every run. The ranges reach 5 past each edge of
    // the 120 by 90 canvas, so strokes also cross its borders.
    std::mt19937 random(99);
    std::uniform_real_distribution<double> x(-5, 125);
    std::uniform_real_distribution<double> y(-5, 95);
    auto screen = canvas->screenTarget();
    CanvasData data;
    std::vector<std::shared_ptr<Brush>> brushes;
    const platform::Color colours[] = { platform::Color::rgb255(0xF5, 0x4A, 0x45), platform::Color::rgb(0.1, 0.5, 0.9),
        platform::Color::rgb(0.2, 0.8, 0.2, 0.6) };
    for (int stroke = 0; stroke < 6; ++stroke) {
        auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
        brush->setColor(colours[stroke % 3]);
        // Stroke 4 is half transparent and the sizes grow from 4 to 19, so blending and overlap of
        // varied widths are covered.
        brush->setOpacity(stroke == 4 ? 0.5 : 1);
        brush->setPointSize(4 + 3 * stroke);
        std::vector<platform::Point> positions;
        for (int i = 0; i < 12; ++i)
            positions.push_back({ x(random), y(random) });
        drawLive(data, brush, *screen, positions);
        brushes.push_back(brush); // the canvas owns its brushes; strips only refer to them

    }
    auto live = bytesOf(*screen->texture());

    // The screen is cleared and every recorded element is redrawn, in order, within one command
    // buffer.
    screen->clearContents();
    screen->openCommandBuffer();
    for (const auto& element : data.elements())
        element->renderOn(screen);
    screen->commitCommands();
    EXPECT_EQ(data.elements().size(), 6u);
    EXPECT_EQ(bytesOf(*screen->texture()), live);
    // Two blank textures would also be equal, so the live pixels must not be all zero.
    EXPECT_NE(live, std::vector<std::uint8_t>(live.size(), 0));
}

} // namespace
} // namespace enginetest
