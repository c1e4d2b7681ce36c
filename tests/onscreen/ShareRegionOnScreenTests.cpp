// The screen share sends what lies inside its green frame: a pattern at the
// frame's inside corners arrives at the corners of the captured picture,
// under a window manager that decorates windows and without one.
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/rtc/webrtc/ScreenRegionGrab.h"
#include "platform/ui/Screen.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/ZRBaseButton.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using testsupport::RoomKind;

namespace {

constexpr std::uint32_t kTopLeftColour = 0x20C040;
constexpr std::uint32_t kBottomRightColour = 0xC02080;
constexpr int kPatternWidth = 64;
constexpr int kPatternHeight = 16;

// Where pixels of one colour lie in a picture: their bounding box.
struct Box {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

Box boxOf(const platform::VideoFrame& picture, std::uint32_t colour)
{
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if ((picture.pixel(x, y) & 0xFFFFFF) == colour) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

class ShareRegionOnScreenTest : public OnScreenLessonFixture {
protected:
    void TearDown() override
    {
        for (XId window : m_patterns)
            destroyForeignWindow(window);
        OnScreenLessonFixture::TearDown();
    }

    std::shared_ptr<CRViewController> controller() const
    {
        return std::dynamic_pointer_cast<CRWindowController>(room)->ybVC();
    }

    // A block of one colour that no window manager moves, at root pixels.
    void placePattern(int x, int y, std::uint32_t colour)
    {
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = colour;
        ::Window window = XCreateWindow(observer(), rootWindow(), x, y, kPatternWidth, kPatternHeight, 0,
            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(observer(), window);
        XSync(observer(), False);
        m_patterns.push_back(window);
        ASSERT_TRUE(waitFor([&] { return isViewable(window); }));
    }

    // Shares the screen as the teacher does, through the bar's button and
    // the question's first button.
    void startShare()
    {
        join(RoomKind::Classroom, "732001");
        auto host = room->window();
        clickView(*controller()->existingVideoView()->controlBar()->shareScreenBtn());
        ASSERT_TRUE(run([&] { return host->attachedSheet() != nullptr; })) << "no question before the share";
        auto confirm = sheetButton(*host, platform::ModalResponse::FirstButton);
        ASSERT_TRUE(confirm);
        clickView(*confirm);
        auto overlay = [&] { return controller()->existingShareScreenWindow(); };
        ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 30))
            << "the share never started";
        settle();
    }

    // What the share's capture sends now, as the media engine was asked for it.
    std::optional<platform::VideoFrame> capturedPicture()
    {
        auto engine = std::dynamic_pointer_cast<platform::SimulatedRtcEngine>(AgoraManager::shareInstance()->agoraKit());
        if (!engine || !engine->state().screenCapture)
            return std::nullopt;
        const auto& capture = *engine->state().screenCapture;
        return platform::screenRegionGrab(capture.displayId, capture.region, capture.parameters.dimensions)();
    }

    void checkTheCornersArrive()
    {
        startShare();
        if (HasFatalFailure())
            return;
        // The frame in root pixels; its inside begins past its border.
        auto frame = controller()->existingShareScreenWindow()->frame();
        const int border = static_cast<int>(ZRShareScreenWindow::kFrameWidth);
        const int left = static_cast<int>(frame.x()) + border;
        const int top = x11test::XvfbServer::kHeight - static_cast<int>(frame.maxY()) + border;
        const int right = static_cast<int>(frame.maxX()) - border;
        const int bottom = x11test::XvfbServer::kHeight - static_cast<int>(frame.y()) - border;
        placePattern(left, top, kTopLeftColour);
        placePattern(right - kPatternWidth, bottom - kPatternHeight, kBottomRightColour);
        settle();

        auto picture = capturedPicture();
        ASSERT_TRUE(picture) << "nothing was captured";
        // The picture is the inside of the frame at one pixel a point: the
        // region may leave out a row at the top, and the encoder's even
        // sides one more.
        EXPECT_NEAR(picture->width, right - left, 2);
        EXPECT_NEAR(picture->height, bottom - top, 2);
        Box topLeft = boxOf(*picture, kTopLeftColour);
        EXPECT_EQ(topLeft.x, 0) << "the pattern at the frame's top left is not at the picture's left";
        EXPECT_EQ(topLeft.y, 0) << "the pattern at the frame's top left is not at the picture's top";
        EXPECT_EQ(topLeft.width, kPatternWidth);
        EXPECT_GE(topLeft.height, kPatternHeight - 1) << "the picture starts " << kPatternHeight - topLeft.height
                                                      << " rows inside the frame";
        Box bottomRight = boxOf(*picture, kBottomRightColour);
        EXPECT_EQ(bottomRight.x + bottomRight.width, picture->width)
            << "the pattern at the frame's bottom right is not at the picture's right";
        EXPECT_EQ(bottomRight.y + bottomRight.height, picture->height)
            << "the pattern at the frame's bottom right is not at the picture's bottom";
        EXPECT_EQ(bottomRight.width, kPatternWidth);
        EXPECT_EQ(bottomRight.height, kPatternHeight);
    }

private:
    std::vector<XId> m_patterns;
};

TEST_F(ShareRegionOnScreenTest, APatternAtTheFramesInsideCornersArrivesAtThePicturesCorners)
{
    startLessonService();
    checkTheCornersArrive();
}

// The same on a bare X server: nothing decorates or moves the windows.
class ShareRegionWithoutManagerOnScreenTest : public ShareRegionOnScreenTest {
protected:
    bool wantsWindowManager() const override { return false; }
};

TEST_F(ShareRegionWithoutManagerOnScreenTest, APatternAtTheFramesInsideCornersArrivesAtThePicturesCorners)
{
    startLessonService();
    checkTheCornersArrive();
}

} // namespace
