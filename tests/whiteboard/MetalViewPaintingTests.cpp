#include "platform/gpu/DrawableSurface.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowRenderer.h"
#include "tests/platform/ui/UIFixture.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/MetalView.h"

namespace enginetest {
namespace {

class MetalViewPaintingTest : public UIFixture {
protected:
    std::uint32_t windowPixel(platform::Window& window, int x, int y)
    {
        auto path = tempDir() / "frame.png";
        EXPECT_TRUE(platform::renderWindowToPng(window, path, 2));
        auto picture = platform::Image::fromFile(path);
        return picture ? picture->pixelAt(x, y) : 0;
    }
};

TEST_F(MetalViewPaintingTest, TheWindowShowsTheLastPresentedFramePixelForPixel)
{
    ui().setScreens({ { 0, 0, 1440, 900 } }, 2);
    auto window = makeWindow({ 100, 100, 40, 30 }, platform::WindowStyle::Borderless);
    auto view = platform::create<MetalView>(platform::Rect { 0, 0, 40, 30 });
    window->contentView()->addSubview(view);
    auto canvas = std::make_shared<TestCanvas>(platform::Size { 1, 1 });
    auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    brush->setPointSize(6);
    brush->setColor(platform::Color::rgb255(20, 165, 77));
    LineStrip strip({ line({ 10, 10 }, { 10, 10 }, 6) }, brush);
    brush->drawStrip(strip, view->screenTarget());
    view->screenTarget()->commitCommands();

    // Committed but not yet presented: the window does not show it.
    EXPECT_FALSE(view->presentedImage());
    EXPECT_NE(windowPixel(*window, 20, 20), 0xFF14A54Du);

    advance(1 / MetalView::kFramesPerSecond);
    auto frame = view->presentedImage();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), (platform::Size { 80, 60 }));
    EXPECT_EQ(view->presentedImage(), frame);
    // On a 2x screen the dab at (10, 10) points is stamped at drawable pixel
    // (20, 20), and the window shows drawable pixels one for one.
    EXPECT_EQ(windowPixel(*window, 20, 20), 0xFF14A54Du);
    EXPECT_NE(windowPixel(*window, 60, 20), 0xFF14A54Du);
}

} // namespace
} // namespace enginetest
