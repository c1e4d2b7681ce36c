/*
 * Tests the canvas itself, at 40 by 30 inside a UI fixture. It covers what set-up provides,
 * texture reuse and brush registration from image data, and size and colour changes. It also
 * covers the tracking area of erase mode, and scale, zoom and offset with and without a screen
 * target. Finally, it checks replacing the data while keeping its observers, and redrawing every
 * element.
 */
#include "platform/gpu/GpuError.h"
#include "platform/ui/TrackingArea.h"
#include "tests/platform/gpu/PngTestData.h"
#include "tests/platform/ui/UIFixture.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/DataObserver.h"
#include "whiteboard/Brush/Eraser.h"
#include "whiteboard/Brush/Printer.h"

namespace enginetest {
namespace {

class CanvasEngineTest : public UIFixture {
protected:
    // The UI fixture is set up before the canvas is made, and each test gets a fresh canvas.
    void SetUp() override
    {
        UIFixture::SetUp();
        canvas = platform::create<Canvas>(platform::Rect { 0, 0, 40, 30 });
    }
    std::shared_ptr<Canvas> canvas;
};

// Keeps the old and new data of each replacement, so tests can check both and count the calls.
class ReplacementRecorder : public DataObserver {
public:
    void dataReplaced(CanvasData& old, CanvasData& replacement) override
    {
        olds.push_back(&old);
        replacements.push_back(&replacement);
    }
    std::vector<CanvasData*> olds;
    std::vector<CanvasData*> replacements;
};

TEST_F(CanvasEngineTest, SetUpMakesTheDefaultBrushThePrinterAndAnEmptyList)
{
    ASSERT_TRUE(canvas->defaultBrush());
    EXPECT_EQ(canvas->currentBrush(), canvas->defaultBrush());
    EXPECT_EQ(canvas->currentBrush()->name(), "lineavo.default");
    ASSERT_TRUE(canvas->printer());
    EXPECT_EQ(canvas->printer()->name(), "lineavo.printer");
    EXPECT_TRUE(canvas->printer()->pipelineState());
    // The default brush is not registered, so looking it up by name finds nothing.
    EXPECT_TRUE(canvas->registeredBrushes().empty());
    EXPECT_TRUE(canvas->textures().empty());
    EXPECT_FALSE(canvas->brushNamed(std::string("lineavo.default")));
    EXPECT_FALSE(canvas->brushNamed(std::nullopt));
    ASSERT_TRUE(canvas->data());
    EXPECT_TRUE(canvas->data()->elements().empty());
    EXPECT_EQ(canvas->brushSize(), 10);
}

TEST_F(CanvasEngineTest, TexturesAreReusedByIdAndBrushesGetTexturesOfTheirOwn)
{
    auto png = gputest::pngOf(2, 2, std::vector<std::uint8_t>(16, 200));
    auto first = canvas->textureFromData(png, std::string("stamp"));
    // A second load under the same id returns the first texture and stores no other.
    EXPECT_EQ(canvas->textureFromData(png, std::string("stamp")), first);
    EXPECT_EQ(canvas->textures().size(), 1u);
    EXPECT_EQ(canvas->textureWithID("stamp"), first);

    auto a = canvas->registerBrushFromImageData(std::string("chalk"), png);
    // Each brush made from image data adds a texture of its own with a distinct id. A brush made
    // without a name is found under the name it was given.
    auto b = canvas->registerBrushFromImageData<Eraser>(std::nullopt, png);
    EXPECT_EQ(canvas->textures().size(), 3u);
    EXPECT_NE(a->textureID(), b->textureID());
    EXPECT_TRUE(a->texture());
    EXPECT_EQ(canvas->brushNamed(std::string("chalk")), a);
    EXPECT_EQ(canvas->brushNamed(b->name()), b);
    EXPECT_EQ(canvas->registeredBrushes().size(), 2u);

    // Without a texture id no texture is added, and the brush is registered last.
    auto plain = canvas->registerBrushWithTexture(std::string("plain"), std::nullopt);
    EXPECT_EQ(canvas->textures().size(), 3u);
    EXPECT_EQ(canvas->registeredBrushes().back(), plain);

    // A missing file and bytes that are not an image both throw GpuError and register nothing,
    // leaving three brushes and three textures.
    EXPECT_THROW(canvas->registerBrushFromImageFile(std::string("gone"), tempDir() / "missing.png"),
        platform::gpu::GpuError);
    std::vector<std::uint8_t> notAnImage { 1, 2, 3 };
    EXPECT_THROW(canvas->registerBrushFromImageData(std::string("bad"), notAnImage), platform::gpu::GpuError);
    EXPECT_EQ(canvas->registeredBrushes().size(), 3u);
    EXPECT_EQ(canvas->textures().size(), 3u);
}

TEST_F(CanvasEngineTest, SizesDoubleIntoThePointSize)
{
    // Each size doubles into the point size, from 3 to 6 up to 11 to 22, and brushSize reports the
    // point size.
    for (auto [size, points] : { std::pair { 3.0, 6.0 }, { 5.0, 10.0 }, { 7.0, 14.0 }, { 11.0, 22.0 } }) {
        canvas->changeSizeAction(size);
        EXPECT_EQ(canvas->currentBrush()->pointSize(), points);
        EXPECT_EQ(canvas->brushSize(), points);
    }
    canvas->changeColorBrush(platform::Color::rgb255(20, 165, 77));
    EXPECT_EQ(canvas->currentBrush()->color(), platform::Color::rgb255(20, 165, 77));
}

TEST_F(CanvasEngineTest, EraseModeTracksThePointerOverTheBoundsWhileOn)
{
    canvas->eraserBrush(false);
    EXPECT_TRUE(canvas->trackingAreas().empty());
    EXPECT_FALSE(canvas->trackingArea());
    canvas->eraserBrush(true);
    // Turning erase mode on twice still adds only one tracking area.
    canvas->eraserBrush(true);
    ASSERT_EQ(canvas->trackingAreas().size(), 1u);
    auto area = canvas->trackingArea();
    EXPECT_EQ(area->options(), 131u);
    // The area covers the canvas bounds and belongs to the canvas.
    EXPECT_EQ(area->rect(), canvas->bounds());
    EXPECT_EQ(area->owner(), canvas);
    EXPECT_TRUE(canvas->eraseStatus());
    canvas->eraserBrush(false);
    EXPECT_FALSE(canvas->eraseStatus());
    EXPECT_TRUE(canvas->trackingAreas().empty());
}

TEST_F(CanvasEngineTest, ReadingTheScaleChangesNothing)
{
    ui().setScreens({ { 0, 0, 1440, 900 } }, 2);
    // While the canvas has a screen target it reads 1, not the screens' scale of 2.
    EXPECT_EQ(canvas->scale(), 1);
    canvas->setScale(3);
    EXPECT_EQ(canvas->scale(), 3);
    EXPECT_EQ(canvas->scale(), 3);
    EXPECT_EQ(canvas->screenTarget()->scale(), 3);
    canvas->setZoom(2);
    canvas->setContentOffset({ 4, 5 });
    EXPECT_EQ(canvas->zoom(), 2);
    EXPECT_EQ(canvas->contentOffset(), (platform::Point { 4, 5 }));

    canvas->setScreenTarget(nullptr);
    // Without a screen target the scale falls back to the screens' 2, zoom to 1 and the offset to
    // zero.
    EXPECT_EQ(canvas->scale(), 2);
    EXPECT_EQ(canvas->zoom(), 1);
    EXPECT_EQ(canvas->contentOffset(), (platform::Point {}));
    canvas->setZoom(4);
    canvas->setScale(4);
    canvas->redrawContent();
    // A zoom set without a screen target does not hold, even after a redraw.
    EXPECT_EQ(canvas->zoom(), 1);
}

TEST_F(CanvasEngineTest, ReplacingTheDataKeepsItsObserversAndRedrawsOnlyWhenAsked)
{
    auto recorder = std::make_shared<ReplacementRecorder>();
    canvas->data()->registerObserver(recorder);
    auto pool = canvas->data()->observers();
    auto first = canvas->data().get();

    canvas->screenTarget()->setModified(false);
    canvas->replaceData(false);
    // Replacing without a redraw leaves the screen unmodified, carries the observers over to the
    // new data and passes them the old and new data.
    EXPECT_FALSE(canvas->screenTarget()->modified());
    EXPECT_EQ(canvas->data()->observers(), pool);
    ASSERT_EQ(recorder->olds.size(), 1u);
    EXPECT_EQ(recorder->olds[0], first);
    EXPECT_EQ(recorder->replacements[0], canvas->data().get());

    canvas->replaceData(true);
    // Asking for a redraw marks the screen modified.
    EXPECT_TRUE(canvas->screenTarget()->modified());
    EXPECT_EQ(recorder->olds.size(), 2u);
}

TEST_F(CanvasEngineTest, ARedrawDrawsEveryElementInOrderAtTheCurrentSize)
{
    auto a = std::make_shared<TestElement>();
    auto b = std::make_shared<TestElement>();
    canvas->replaceElements({ a, b });
    canvas->setFrameSize({ 60, 50 });
    int before = a->renders;
    canvas->redrawContent();
    // One redraw renders each element once more, and the texture follows the new frame width of
    // 60.
    EXPECT_EQ(a->renders, before + 1);
    EXPECT_EQ(b->renders, before + 1);
    EXPECT_EQ(canvas->screenTarget()->texture()->width(), 60u);
    // Elements that are not strokes cannot be hit by the eraser.
    auto outlines = canvas->pathArray();
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_FALSE(outlines[0]);

    auto other = std::make_shared<RenderTarget>(platform::Size { 8, 8 }, platform::gpu::PixelFormat::BGRA8Unorm, systemDevice());
    // Redrawing onto another target renders the elements again and marks that target modified.
    canvas->redrawContent(other);
    EXPECT_EQ(a->renders, before + 2);
    EXPECT_TRUE(other->modified());
}

} // namespace
} // namespace enginetest
