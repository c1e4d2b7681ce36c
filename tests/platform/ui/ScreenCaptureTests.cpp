#include "UIFixture.h"

#include "platform/ui/HeadlessWindowSystem.h"

using namespace platform;

namespace {

constexpr std::uint32_t kDesktop = 0xFF000000;
constexpr std::uint32_t kBlue = 0xFF2050C8;
constexpr std::uint32_t kOrange = 0xFFF08020;

class ScreenCaptureTest : public UIFixture {
protected:
    std::shared_ptr<Window> makePlainWindow(Rect contentRect, std::uint32_t colour)
    {
        auto window = create<Window>(contentRect, WindowStyle::Borderless);
        window->setBackgroundColor(
            Color::rgb255(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)));
        window->makeKeyAndOrderFront();
        return window;
    }

    static std::uint32_t at(const ScreenPixels& picture, int x, int y)
    {
        return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
    }
};

TEST_F(ScreenCaptureTest, RegionShowsWindowsWhereTheScreenHasThem)
{
    // Window frames grow up from the bottom left; the picture's rows go down from the top.
    auto back = makePlainWindow({ 100, 100, 200, 150 }, kBlue);
    auto front = makePlainWindow({ 250, 200, 100, 100 }, kOrange);
    auto picture = Application::shared().captureScreenRegion(1, { 50, 50, 400, 300 });
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 400);
    ASSERT_EQ(picture->height, 300);
    ASSERT_EQ(picture->pixels.size(), 400u * 300u);

    // The back window covers screen x 100..300, y 100..250: picture rows 100..250.
    EXPECT_EQ(at(*picture, 60, 245), kBlue);
    EXPECT_EQ(at(*picture, 60, 105), kBlue);
    EXPECT_EQ(at(*picture, 60, 95), kDesktop);
    EXPECT_EQ(at(*picture, 60, 255), kDesktop);
    EXPECT_EQ(at(*picture, 45, 200), kDesktop);
    // The front window (x 250..350, y 200..300) lies over the back one's corner.
    EXPECT_EQ(at(*picture, 220, 60), kOrange);
    EXPECT_EQ(at(*picture, 210, 120), kOrange);
    EXPECT_EQ(at(*picture, 190, 120), kBlue);

    // Ordered out, a window no longer shows.
    front->orderOut();
    picture = Application::shared().captureScreenRegion(1, { 50, 50, 400, 300 });
    ASSERT_TRUE(picture);
    EXPECT_EQ(at(*picture, 220, 60), kDesktop);
    EXPECT_EQ(at(*picture, 210, 120), kBlue);
}

TEST_F(ScreenCaptureTest, RegionIsMeasuredFromItsDisplayAndCutToIt)
{
    Application::shared().headless()->setScreens({ { 0, 0, 1440, 900 }, { 1440, 0, 800, 600 } }, 2);
    auto window = makePlainWindow({ 1500, 500, 100, 100 }, kBlue);

    // Display 2 starts at screen x 1440: the window sits at its (60, 500).
    auto picture = Application::shared().captureScreenRegion(2, { 0, 450, 300, 300 });
    ASSERT_TRUE(picture);
    // Cut to the display's top (600) and at two pixels per point.
    EXPECT_EQ(picture->width, 600);
    EXPECT_EQ(picture->height, 300);
    EXPECT_EQ(at(*picture, 121, 1), kBlue);
    EXPECT_EQ(at(*picture, 119, 1), kDesktop);
    EXPECT_EQ(at(*picture, 121, 199), kBlue);
    EXPECT_EQ(at(*picture, 121, 201), kDesktop);

    EXPECT_FALSE(Application::shared().captureScreenRegion(3, { 0, 0, 100, 100 }));
    EXPECT_FALSE(Application::shared().captureScreenRegion(2, { 800, 0, 100, 100 }));
    EXPECT_FALSE(Application::shared().captureScreenRegion(1, { 10, 10, 0, 50 }));
}

} // namespace
