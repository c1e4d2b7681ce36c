/*
 * Tests for MetalView, the view that wraps a MetalViewRenderer. RecordingView counts setUpEngine
 * calls and records each texture made by textureFromData. ViewCanvas points a brush at the view's
 * screen target, and drawDab draws and commits one dab there. nextFrame advances time by one frame
 * period, so each tick lets the view present what was committed since the last one. The tests
 * cover drawable size and quad, per-frame presentation, resize, sizing after creation, through
 * status, textures from files and releasing the view.
 */
#include "platform/gpu/Buffer.h"
#include "platform/gpu/DrawableSurface.h"
#include "tests/platform/gpu/PngTestData.h"
#include "tests/platform/ui/UIFixture.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/MetalView.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

#include <cstring>
#include <fstream>

namespace enginetest {
namespace {

// A view that counts its set-up and records the textures made through it,
// as the canvas does.
class RecordingView : public MetalView {
public:
    using MetalView::MetalView;
    void setUpEngine() override
    {
        // The base set-up runs first, so the engine is ready before the count goes up.
        MetalView::setUpEngine();
        ++setUps;
    }
    std::shared_ptr<KPTexture> textureFromData(std::span<const std::uint8_t> data, std::optional<std::string> id) override
    {
        // Wrapping the base call records every texture made this way, including those made through
        // textureFromFile.
        made.push_back(MetalView::textureFromData(data, std::move(id)));
        return made.back();
    }
    int setUps { 0 };
    std::vector<std::shared_ptr<KPTexture>> made;
};

// Draws on a view's screen target the way a canvas does.
class ViewCanvas : public TestCanvas {
public:
    explicit ViewCanvas(std::shared_ptr<MetalView> view)
        : TestCanvas({ 1, 1 })
        , m_view(std::move(view))
    {
    }
    std::shared_ptr<RenderTarget> screenTarget() const override { return m_view->screenTarget(); }

private:
    std::shared_ptr<MetalView> m_view;
};

class MetalViewTest : public UIFixture {
protected:
    void drawDab(const std::shared_ptr<MetalView>& view, platform::Point at)
    {
        auto canvas = std::make_shared<ViewCanvas>(view);
        auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
        brush->setPointSize(6);
        LineStrip strip({ line(at, at, 6) }, brush);
        brush->drawStrip(strip, nullptr);
        view->screenTarget()->commitCommands();
    }

    void nextFrame() { advance(1 / MetalView::kFramesPerSecond); }
};

TEST_F(MetalViewTest, DrawableIsTheBoundsInPixelsAndTheQuadCoversIt)
{
    // Screen scale 2 makes the 300 by 200 view a 600 by 400 drawable, and set-up runs exactly once
    // during creation.
    ui().setScreens({ { 0, 0, 1440, 900 } }, 2);
    auto view = platform::create<RecordingView>(platform::Rect { 0, 0, 300, 200 });
    EXPECT_EQ(view->setUps, 1);
    EXPECT_EQ(view->drawableSize(), (platform::Size { 600, 400 }));
    shader::Vertex corners[4];
    std::memcpy(corners, view->renderer().render_target_vertex()->contents(), sizeof corners);
    EXPECT_EQ(corners[3].position, (platform::gpu::Float4 { 600, 400, 0, 1 }));
    float matrix[16];
    std::memcpy(matrix, view->renderer().render_target_uniform()->contents(), sizeof matrix);
    EXPECT_EQ(matrix[0], 2.0f / 600);
    EXPECT_EQ(matrix[5], -2.0f / 400);
    EXPECT_EQ(view->screenTarget()->texture()->width(), 600u);
}

TEST_F(MetalViewTest, EachFrameShowsWhatWasCommittedSinceTheLastAndNothingElse)
{
    auto view = platform::create<MetalView>(platform::Rect { 0, 0, 40, 30 });
    auto window = makeWindow({ 100, 100, 40, 30 });
    window->contentView()->addSubview(view);
    // Two dabs committed before any tick are presented together once. Later ticks with no new
    // commit present nothing.
    drawDab(view, { 10, 10 });
    drawDab(view, { 20, 20 });
    nextFrame();
    EXPECT_EQ(view->surface()->presentationCount(), 1u);
    EXPECT_EQ(bytesOf(*view->surface()->presentedTexture()), bytesOf(*view->screenTarget()->texture()));
    nextFrame();
    nextFrame();
    EXPECT_EQ(view->surface()->presentationCount(), 1u);
}

TEST_F(MetalViewTest, ResizeMovesTheMatrixAndTheTextureWaitsForAClear)
{
    auto view = platform::create<MetalView>(platform::Rect { 0, 0, 40, 30 });
    // setFrameSize moves the matrix at once, but the texture keeps its 40-pixel width until
    // clearCanvas. clearCanvas(true) also marks the view as needing display.
    view->setFrameSize({ 80, 60 });
    float matrix[16];
    std::memcpy(matrix, view->screenTarget()->uniform_buffer()->contents(), sizeof matrix);
    EXPECT_EQ(matrix[0], 2.0f / 80);
    EXPECT_EQ(view->screenTarget()->texture()->width(), 40u);
    view->clearCanvas(true);
    EXPECT_EQ(view->screenTarget()->texture()->width(), 80u);
    EXPECT_TRUE(view->needsDisplay());
}

TEST_F(MetalViewTest, AViewMadeWithoutASizeShowsItsDrawingOnceSized)
{
    // A view created without a rect gets its texture only after setFrameSize and clearCanvas.
    // After that, its drawing does reach the presented frame.
    auto view = platform::create<MetalView>();
    view->setFrameSize({ 40, 30 });
    view->clearCanvas(false);
    drawDab(view, { 10, 10 });
    nextFrame();
    ASSERT_EQ(view->surface()->presentationCount(), 1u);
    EXPECT_NE(view->surface()->presentedTexture()->pixel(10, 10), 0u);
}

TEST_F(MetalViewTest, ThroughStatusFramesOnlyWriteTheirLogLine)
{
    auto view = platform::create<MetalView>(platform::Rect { 0, 0, 40, 30 });
    drawDab(view, { 10, 10 });
    view->setThroughStatus(true);
    // The log is cleared first, so only these two ticks count: one fixed line per tick.
    log().clear();
    nextFrame();
    nextFrame();
    EXPECT_EQ(log().lines(), (std::vector<std::string> { "进入了画笔的绘画回调", "进入了画笔的绘画回调" }));
    EXPECT_EQ(view->surface()->presentationCount(), 0u);
}

TEST_F(MetalViewTest, TexturesFromFilesGoThroughTheViewsOwnTextureMaking)
{
    auto view = platform::create<RecordingView>(platform::Rect { 0, 0, 40, 30 });
    auto png = gputest::pngOf(1, 1, { 1, 2, 3, 255 });
    auto file = tempDir() / "dot.png";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    // textureFromFile reads the file and goes through the overridable textureFromData, so the
    // recorded texture is the one returned.
    auto texture = view->textureFromFile(file, std::string("dot"));
    ASSERT_EQ(view->made.size(), 1u);
    EXPECT_EQ(view->made[0], texture);
    EXPECT_EQ(texture->id(), "dot");
}

TEST_F(MetalViewTest, AReleasedViewStopsItsFrames)
{
    auto view = platform::create<MetalView>(platform::Rect { 0, 0, 40, 30 });
    std::weak_ptr<MetalView> watch = view;
    // Dropping the last shared_ptr destroys the view, and the next frame tick does not keep it
    // alive.
    view.reset();
    nextFrame();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace enginetest
