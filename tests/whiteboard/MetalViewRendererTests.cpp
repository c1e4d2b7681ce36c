/*
 * Tests for MetalViewRenderer used without a view. setDrawableSize and setUp build the quad
 * vertices and the projection matrix. drawDab draws through a brush whose canvas hands out the
 * renderer's screen target, then commits. drawRect presents a copy only when a commit has left the
 * target modified. The other tests check that a presented frame held by a caller never changes
 * while drawing goes on. They also check that a resize moves the matrix at once but the texture
 * only at clearContents, the through-status mode that only logs, and texture making from image
 * bytes and files.
 */
#include "platform/gpu/Buffer.h"
#include "platform/gpu/DrawableSurface.h"
#include "platform/gpu/GpuError.h"
#include "tests/platform/gpu/PngTestData.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/MetalViewRenderer.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

#include <cstring>
#include <fstream>

namespace enginetest {
namespace {

using platform::gpu::GpuError;

class MetalViewRendererTest : public testsupport::ProcessFixture {
protected:
    // Draws a dab on the screen target the way the canvas would.
    void drawDab(platform::Point at, const platform::Color& color) { drawDab(renderer, at, color); }
    // Makes a fresh canvas and brush each call. RendererCanvas routes screenTarget to this
    // renderer, and the commit afterwards is what lets the next drawRect present.
    static void drawDab(MetalViewRenderer& renderer, platform::Point at, const platform::Color& color)
    {
        auto canvas = std::make_shared<RendererCanvas>(renderer);
        auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
        brush->setColor(color);
        brush->setPointSize(6);
        LineStrip strip({ line(at, at, 6) }, brush);
        brush->drawStrip(strip, nullptr);
        renderer.screenTarget()->commitCommands();
    }

    struct RendererCanvas : TestCanvas {
        explicit RendererCanvas(MetalViewRenderer& r)
            : TestCanvas({ 1, 1 })
            , renderer(r)
        {
        }
        std::shared_ptr<RenderTarget> screenTarget() const override { return renderer.screenTarget(); }
        MetalViewRenderer& renderer;
    };

    // Counts how many frames the renderer's surface has presented.
    std::uint64_t presentations() const { return renderer.surface()->presentationCount(); }

    MetalViewRenderer renderer;
};

TEST_F(MetalViewRendererTest, QuadCoversTheDrawableItWasBuiltFor)
{
    renderer.setDrawableSize({ 600, 400 });
    renderer.setUp();
    shader::Vertex corners[4];
    std::memcpy(corners, renderer.render_target_vertex()->contents(), sizeof corners);
    // Corner 1 is the top right at (600, 0) and corner 2 the bottom left at (0, 400). Positions
    // are in pixels, with y growing downward.
    EXPECT_EQ(corners[1].position, (platform::gpu::Float4 { 600, 0, 0, 1 }));
    EXPECT_EQ(corners[2].position, (platform::gpu::Float4 { 0, 400, 0, 1 }));
    EXPECT_EQ(corners[3].textCoord, (platform::gpu::Float2 { 1, 1 }));
    float matrix[16];
    std::memcpy(matrix, renderer.render_target_uniform()->contents(), sizeof matrix);
    // The matrix scales x by 2/600 and y by -2/400, mapping pixels to clip space with y flipped.
    EXPECT_EQ(matrix[0], 2.0f / 600);
    EXPECT_EQ(matrix[5], -2.0f / 400);
    EXPECT_TRUE(renderer.pipelineState());
    // A fresh renderer starts with through status off and a surface that is not opaque.
    EXPECT_EQ(renderer.throughStatus(), false);
    EXPECT_FALSE(renderer.surface()->isOpaque());
}

TEST_F(MetalViewRendererTest, AFrameCopiesTheTargetOnlyAfterACommit)
{
    renderer.setDrawableSize({ 40, 30 });
    renderer.setUp();
    // With nothing committed, drawRect returns false and presents nothing.
    EXPECT_FALSE(renderer.drawRect()) << "nothing committed yet";
    drawDab({ 10, 10 }, platform::Color::rgb(1, 0, 0));
    drawDab({ 20, 20 }, platform::Color::rgb(0, 0, 1));
    EXPECT_TRUE(renderer.drawRect());
    // Two commits before one drawRect give a single presentation holding both dabs. The modified
    // flag is then reset, so the next drawRect presents nothing.
    EXPECT_EQ(presentations(), 1u) << "two commits, one copy";
    EXPECT_EQ(bytesOf(*renderer.surface()->presentedTexture()), bytesOf(*renderer.screenTarget()->texture()));
    EXPECT_FALSE(renderer.screenTarget()->modified());
    EXPECT_FALSE(renderer.drawRect());
    EXPECT_EQ(presentations(), 1u);
}

// The surface shows the target's own texture; the target draws on into its
// spare, brought up to date by what changed since. Every frame must match a
// target that drew the same dabs with nothing shown in between, and a shown
// frame must never change under whoever holds it.
TEST_F(MetalViewRendererTest, AShownFrameStaysAsItWasWhileTheTargetDrawsOn)
{
    struct Dab {
        platform::Point at;
        platform::Color color;
    };
    const std::vector<Dab> dabs { { { 5, 5 }, platform::Color::rgb(1, 0, 0) }, { { 30, 20 }, platform::Color::rgb(0, 0, 1) },
        { { 12, 25 }, platform::Color::rgb(0, 1, 0, 0.5) }, { { 6, 6 }, platform::Color::rgb(1, 1, 0, 0.5) },
        { { 33, 3 }, platform::Color::rgb(0, 1, 1) } };
    // A second renderer draws the same dabs and never presents, giving the expected image for each
    // frame.
    MetalViewRenderer reference;
    reference.setDrawableSize({ 40, 30 });
    reference.setUp();
    renderer.setDrawableSize({ 40, 30 });
    renderer.setUp();

    std::vector<std::shared_ptr<const platform::gpu::Texture>> held;
    std::vector<std::vector<std::uint8_t>> heldBytes;
    for (std::size_t n = 0; n < dabs.size(); ++n) {
        SCOPED_TRACE(n);
        drawDab(dabs[n].at, dabs[n].color);
        drawDab(reference, dabs[n].at, dabs[n].color);
        ASSERT_TRUE(renderer.drawRect());
        auto shown = renderer.surface()->presentedTexture();
        EXPECT_EQ(bytesOf(*shown), bytesOf(*reference.screenTarget()->texture()));
        // Every other frame stays held a while, so the target cannot take
        // its spare back and makes another.
        if (n % 2 == 1) {
            held.push_back(shown);
            heldBytes.push_back(bytesOf(*shown));
        }
        // The frame held since n = 1 is let go here, so its spare can be taken back. Only the
        // frame from n = 3 is still held at the end.
        if (n == 2)
            held.erase(held.begin()), heldBytes.erase(heldBytes.begin());
        for (std::size_t k = 0; k < held.size(); ++k)
            EXPECT_EQ(bytesOf(*held[k]), heldBytes[k]) << "a held frame changed";
    }

    auto last = renderer.surface()->presentedTexture();
    auto lastBytes = bytesOf(*last);
    // clearContents zeroes all 40 * 30 * 4 bytes of the target's texture while the last shown
    // frame keeps its bytes.
    renderer.clearContents();
    EXPECT_EQ(bytesOf(*renderer.screenTarget()->texture()), std::vector<std::uint8_t>(40 * 30 * 4, 0));
    EXPECT_EQ(bytesOf(*last), lastBytes) << "clearing leaves the shown frame alone";
    drawDab({ 20, 15 }, platform::Color::rgb(1, 0, 1));
    // The reference is cleared too, so both renderers compare from the same empty start.
    reference.clearContents();
    drawDab(reference, { 20, 15 }, platform::Color::rgb(1, 0, 1));
    ASSERT_TRUE(renderer.drawRect());
    EXPECT_EQ(bytesOf(*renderer.surface()->presentedTexture()), bytesOf(*reference.screenTarget()->texture()));
}

TEST_F(MetalViewRendererTest, ViewSizedOnlyAfterSetUpStillShowsItsDrawing)
{
    // setUp before any size leaves the target without a texture. One appears at clearContents once
    // a size is set.
    renderer.setUp();
    EXPECT_FALSE(renderer.screenTarget()->texture());
    renderer.setDrawableSize({ 40, 30 });
    renderer.clearContents(); // what the canvas's redraw on layout does
    drawDab({ 10, 10 }, platform::Color::rgb(0, 1, 0));
    ASSERT_TRUE(renderer.drawRect());
    auto shown = renderer.surface()->presentedTexture();
    EXPECT_EQ(bytesOf(*shown), bytesOf(*renderer.screenTarget()->texture()));
    EXPECT_NE(shown->pixel(10, 10), 0u);
}

TEST_F(MetalViewRendererTest, ResizeMovesTheMatrixAndTheTextureFollowsAtTheNextClear)
{
    renderer.setDrawableSize({ 40, 30 });
    renderer.setUp();
    renderer.setDrawableSize({ 80, 60 });
    float matrix[16];
    std::memcpy(matrix, renderer.screenTarget()->uniform_buffer()->contents(), sizeof matrix);
    EXPECT_EQ(matrix[0], 2.0f / 80);
    // The width stays 40 until clearContents rebuilds the texture at 80.
    EXPECT_EQ(renderer.screenTarget()->texture()->width(), 40u);
    renderer.clearContents();
    EXPECT_EQ(renderer.screenTarget()->texture()->width(), 80u);
}

TEST_F(MetalViewRendererTest, ThroughStatusFramesOnlyLog)
{
    renderer.setDrawableSize({ 40, 30 });
    renderer.setUp();
    drawDab({ 10, 10 }, platform::Color::rgb(1, 0, 0));
    // With through status on, each drawRect returns false and writes one log line. Nothing is
    // presented and the committed dab keeps the target modified.
    renderer.setThroughStatus(true);
    EXPECT_FALSE(renderer.drawRect());
    EXPECT_FALSE(renderer.drawRect());
    EXPECT_EQ(log().lines().size(), 2u);
    EXPECT_TRUE(log().contains("进入了画笔的绘画回调"));
    EXPECT_EQ(presentations(), 0u);
    EXPECT_TRUE(renderer.screenTarget()->modified());
}

TEST_F(MetalViewRendererTest, TexturesFromImageDataGetTheirIdOrAFreshOne)
{
    renderer.setUp();
    // A 2 by 1 image: opaque red, then blue at alpha 128. The blue pixel reads back as
    // packBGRA(128, 0, 0, 128), with blue premultiplied to 255 * 128 / 255 = 128.
    auto png = gputest::pngOf(2, 1, { 255, 0, 0, 255, 0, 0, 255, 128 });
    auto named = renderer.makeTexture(png, std::string("stamp"));
    EXPECT_EQ(named->id(), "stamp");
    EXPECT_EQ(named->texture()->pixel(1, 0), platform::gpu::Texture::packBGRA(128, 0, 0, 128));
    auto first = renderer.makeTexture(png, std::nullopt);
    auto second = renderer.makeTexture(png, std::nullopt);
    // Without an id each texture gets a fresh 36-character id, different on every call.
    EXPECT_EQ(first->id().size(), 36u);
    EXPECT_NE(first->id(), second->id());
    std::vector<std::uint8_t> garbage { 1, 2, 3 };
    // Bytes that do not form an image throw GpuError.
    EXPECT_THROW(renderer.makeTexture(garbage, std::nullopt), GpuError);

    auto file = tempDir() / "stamp.png";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    // readImageFile returns the file's bytes unchanged. A missing file throws GpuError with code
    // FileUnreadable, and a directory also throws.
    EXPECT_EQ(MetalViewRenderer::readImageFile(file), png);
    try {
        MetalViewRenderer::readImageFile(tempDir() / "missing.png");
        ADD_FAILURE();
    } catch (const GpuError& error) {
        EXPECT_EQ(error.code(), GpuError::Code::FileUnreadable);
    }
    EXPECT_THROW(MetalViewRenderer::readImageFile(tempDir()), GpuError);
}

} // namespace
} // namespace enginetest
