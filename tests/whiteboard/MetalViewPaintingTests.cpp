/*
 * Tests that a MetalView inside a window shows what its screen target presented. The first test
 * draws and commits one dab on a 2x screen. It checks that the dab reaches the window only after a
 * frame tick at kFramesPerSecond presents it, and that drawable pixels map one for one to window
 * pixels. The second test draws three dabs over separate frames at scale 1. Each redraw of the
 * kept window image must stay within the changed area and still match a full redraw into a fresh
 * image.
 */
#include "platform/gpu/DrawableSurface.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowRenderer.h"
#include "tests/platform/ui/UIFixture.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/MetalView.h"

#include <cairo.h>

#include <utility>
#include <vector>

namespace enginetest {
namespace {

class MetalViewPaintingTest : public UIFixture {
protected:
    // Renders the window to a PNG at scale 2 and reads back one pixel. It returns 0 if the image
    // does not load, which makes the equality checks fail.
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
    // Backing scale 2 turns the 40 by 30 point view into the 80 by 60 drawable checked below.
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
    // 0xFF14A54D is opaque alpha followed by the brush's 20, 165, 77 written as hex 14, A5, 4D.
    EXPECT_NE(windowPixel(*window, 20, 20), 0xFF14A54Du);

    advance(1 / MetalView::kFramesPerSecond);
    auto frame = view->presentedImage();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), (platform::Size { 80, 60 }));
    // Asking again returns the same image without presenting a new frame.
    EXPECT_EQ(view->presentedImage(), frame);
    // On a 2x screen the dab at (10, 10) points is stamped at drawable pixel
    // (20, 20), and the window shows drawable pixels one for one.
    EXPECT_EQ(windowPixel(*window, 20, 20), 0xFF14A54Du);
    // Window pixel (60, 20) lies well outside the 12-pixel-wide dab centred on (20, 20).
    EXPECT_NE(windowPixel(*window, 60, 20), 0xFF14A54Du);
}

// Each frame redraws only what its strokes changed; the window's image kept
// across frames must stay what a full redraw of the window gives.
TEST_F(MetalViewPaintingTest, AFrameRedrawsOnlyWhatItsStrokesChanged)
{
    ui().setScreens({ { 0, 0, 1440, 900 } }, 1);
    platform::Rect frame { 100, 100, 60, 40 };
    auto window = makeWindow(frame, platform::WindowStyle::Borderless);
    auto view = platform::create<MetalView>(platform::Rect { 0, 0, 60, 40 });
    window->contentView()->addSubview(view);
    window->layoutIfNeeded();
    auto canvas = std::make_shared<TestCanvas>(platform::Size { 1, 1 });
    auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    brush->setPointSize(6);

    // Both images are 60 by 40 ARGB32 surfaces that match the window frame at scale 1. bytesOf
    // flushes pending drawing and then compares the stride times 40 rows.
    auto imageOf = [&] { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40); };
    auto bytesOf = [](cairo_surface_t* image) {
        cairo_surface_flush(image);
        auto* data = cairo_image_surface_get_data(image);
        return std::vector<std::uint8_t>(data, data + cairo_image_surface_get_stride(image) * 40);
    };
    cairo_surface_t* kept = imageOf();
    bool keptHoldsFrame = false;
    // The last two dabs are half transparent, and the third overlaps the first. A partial redraw
    // must therefore blend against what the kept image already holds.
    const std::vector<std::pair<platform::Point, platform::Color>> dabs { { { 10, 10 }, platform::Color::rgb(1, 0, 0) },
        { { 40, 30 }, platform::Color::rgb(0, 0, 1, 0.5) }, { { 12, 12 }, platform::Color::rgb(0, 1, 0, 0.5) } };
    for (std::size_t n = 0; n < dabs.size(); ++n) {
        SCOPED_TRACE(n);
        brush->setColor(dabs[n].second);
        LineStrip strip({ line(dabs[n].first, dabs[n].first, 6) }, brush);
        brush->drawStrip(strip, view->screenTarget());
        view->screenTarget()->commitCommands();
        view->drawRect(view->bounds());
        window->display();
        // The first pass has no kept frame, so only later passes must stay within 12 by 12 points
        // around the dab.
        platform::Rect drawn = platform::redrawWindowImage(*window, kept, keptHoldsFrame, frame);
        if (keptHoldsFrame) {
            EXPECT_LE(drawn.size.width, 12) << "only around the dab";
            EXPECT_LE(drawn.size.height, 12);
        }
        keptHoldsFrame = true;
        cairo_surface_t* whole = imageOf();
        // The reference is a full redraw of the window into a fresh image, with no kept frame.
        platform::redrawWindowImage(*window, whole, false, frame);
        EXPECT_EQ(bytesOf(kept), bytesOf(whole));
        cairo_surface_destroy(whole);
    }
    cairo_surface_destroy(kept);
}

} // namespace
} // namespace enginetest
