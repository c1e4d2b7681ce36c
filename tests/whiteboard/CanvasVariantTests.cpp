/*
 * Checks engine parts below the mouse-driven canvas: how the eraser blends, how the printer stamps
 * pictures, the backing layer, snapshot target sizes and the scrollable canvas's zoom limit. Each
 * test builds its own canvas after SetUp installs one headless screen of backing scale 1. dab
 * draws and commits a single stroke at pixel (4, 4), so its result can be read back from the
 * target texture at once.
 */
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "tests/platform/gpu/PngTestData.h"
#include "tests/platform/ui/UIFixture.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/ActionObserver.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/Eraser.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/Brush/Printer.h"
#include "whiteboard/Brush/ScrollableCanvas.h"
#include "whiteboard/Brush/SnapshotTarget.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

namespace enginetest {
namespace {

using platform::gpu::Texture;

class CanvasVariantTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        ui().setScreens({ { 0, 0, 1440, 900 } }, 1);
    }

    // One dab of `brush` at (4, 4) on the canvas's screen, committed.
    void dab(const std::shared_ptr<Brush>& brush, std::shared_ptr<RenderTarget> target)
    {
        // A zero-length line of size 6 gives a single dab centred on (4, 4).
        LineStrip strip({ line({ 4, 4 }, { 4, 4 }, 6) }, brush);
        brush->drawStrip(strip, target);
        // Committed so the texture holds the dab before a pixel is read.
        target->commitCommands();
    }
};

class RedrawCounter : public ActionObserver {
public:
    void redrawn(EngineCanvas&, RenderTarget&) override { ++count; }
    int count { 0 };
};

TEST_F(CanvasVariantTest, AnEraserTakesAwayInProportionToItsAlpha)
{
    auto canvas = std::make_shared<TestCanvas>(platform::Size { 8, 8 });
    auto pen = Brush::create(std::string("pen"), std::nullopt, canvas);
    pen->setColor(platform::Color::rgb255(200, 100, 50));
    auto eraser = Brush::create<Eraser>(std::string("eraser"), std::nullopt, canvas);
    auto target = canvas->screenTarget();
    struct Case {
        double alpha;
        std::uint32_t expected;
    };
    // The eraser scales every channel by one minus its alpha. The pen pixel (B 50, G 100, R 200, A
    // 255) is cleared at alpha 1 and becomes (25, 50, 100, 128) at alpha 0.5.
    for (auto [alpha, expected] : { Case { 1, 0u }, Case { 0.5, Texture::packBGRA(25, 50, 100, 128) } }) {
        // Cleared each pass so the two cases do not build on each other.
        target->clearContents();
        dab(pen, target);
        eraser->setColor(platform::Color::rgb(0, 0, 0, alpha));
        dab(eraser, target);
        EXPECT_EQ(target->texture()->pixel(4, 4), expected) << alpha;
    }
}

TEST_F(CanvasVariantTest, APrinterStampsThePicturesPremultipliedColoursAndSkipsUnknownTextures)
{
    auto canvas = platform::create<Canvas>(platform::Rect { 0, 0, 4, 4 });
    // Two columns: opaque red, then half-transparent blue.
    auto png = gputest::pngOf(2, 1, { 255, 0, 0, 255, 0, 0, 255, 128 });
    canvas->textureFromData(png, std::string("picture"));
    // The quad spans the whole 4 x 4 target, so the two-pixel picture is stretched: column 0 is
    // expected from its red pixel and column 3 from its blue one.
    const shader::Vertex corners[4] = { { 0, 0, 0, 0 }, { 4, 0, 1, 0 }, { 0, 4, 0, 1 }, { 4, 4, 1, 1 } };
    auto quad = systemDevice()->newBuffer(corners, sizeof corners, platform::gpu::ResourceOptions::CPUCacheModeWriteCombined);
    auto target = canvas->screenTarget();

    canvas->printer()->drawChartlet(quad, "unknown", nullptr);
    // An unknown texture id still gets a command buffer, but the target stays blank.
    EXPECT_TRUE(target->commandBuffer());
    target->commitCommands();
    EXPECT_EQ(target->texture()->pixel(0, 0), 0u);

    canvas->printer()->drawChartlet(quad, "picture", nullptr);
    target->commitCommands();
    EXPECT_EQ(target->texture()->pixel(0, 2), Texture::packBGRA(0, 0, 255, 255));
    // Blue 255 at alpha 128 is stored premultiplied, as 128 in both the blue and alpha bytes.
    EXPECT_EQ(target->texture()->pixel(3, 2), Texture::packBGRA(128, 0, 0, 128));

    // The same from a chartlet, which brings its own quad and texture id.
    target->clearContents();
    // Expected to give exactly the pixels of the explicit quad above.
    Chartlet picture({ 2, 2 }, { 4, 4 }, "picture", 0, canvas);
    canvas->printer()->drawChartlet(picture);
    target->commitCommands();
    EXPECT_EQ(target->texture()->pixel(0, 2), Texture::packBGRA(0, 0, 255, 255));
    EXPECT_EQ(target->texture()->pixel(3, 2), Texture::packBGRA(128, 0, 0, 128));
}

TEST_F(CanvasVariantTest, TheBackingLayerIsTheScreenTargetAndItsAbsenceIsLogged)
{
    auto canvas = platform::create<Canvas>(platform::Rect { 0, 0, 4, 4 });
    EXPECT_EQ(canvas->backingMetalLayer(), canvas->screenTarget());
    MetalView neverSetUp;
    // A MetalView that was never set up reports no layer and leaves the logged message.
    EXPECT_FALSE(neverSetUp.backingMetalLayer());
    EXPECT_TRUE(log().contains("Metal initialize failed!"));
}

TEST_F(CanvasVariantTest, ASnapshotTargetHasAPixelPerPointOfTheCanvasOrTwoOfAScrollablesContent)
{
    auto canvas = platform::create<Canvas>(platform::Rect { 0, 0, 300, 200 });
    SnapshotTarget plain(canvas);
    EXPECT_EQ(plain.drawableSize(), (platform::Size { 300, 200 }));
    EXPECT_EQ(plain.texture()->width(), 300u);
    EXPECT_EQ(plain.canvas(), canvas);

    auto scrollable = platform::create<ScrollableCanvas>(platform::Rect { 0, 0, 50, 50 });
    scrollable->setContentSize({ 300, 200 });
    SnapshotTarget doubled(scrollable);
    // A scrollable canvas's snapshot follows its content size, not its 50 x 50 frame, at two
    // pixels per point: 300 x 200 gives 600 x 400.
    EXPECT_EQ(doubled.drawableSize(), (platform::Size { 600, 400 }));
}

TEST_F(CanvasVariantTest, AScrollableCanvasReportsItsContentSizeAndLimitsItsZoom)
{
    auto canvas = platform::create<ScrollableCanvas>(platform::Rect { 0, 0, 120, 80 });
    EXPECT_EQ(canvas->logicalSize(), (platform::Size { 120, 80 }));
    // Before any content size is set, the logical size is the frame, and the default maximum scale
    // is 5.
    EXPECT_EQ(canvas->maxScale(), 5.0);
    auto counter = std::make_shared<RedrawCounter>();
    canvas->addActionObserver(counter);

    canvas->setZoom(2);
    // A zoom of 2 already lies within the new limit of 3, so it is kept and no redraw happens.
    canvas->setMaxScale(3);
    EXPECT_EQ(canvas->zoom(), 2);
    EXPECT_EQ(counter->count, 0);

    canvas->setZoom(4);
    // A zoom of 4 is over the limit, so zoom and scale are both clamped to 3 and one redraw is
    // reported.
    canvas->setMaxScale(3);
    EXPECT_EQ(canvas->zoom(), 3);
    EXPECT_EQ(canvas->scale(), 3);
    EXPECT_EQ(counter->count, 1);
}

} // namespace
} // namespace enginetest
