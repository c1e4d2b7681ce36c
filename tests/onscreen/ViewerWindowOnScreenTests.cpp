// A viewer of another participant's share, on a desktop with a window
// manager: the room window goes full screen for the share and comes back
// where and as it was after it, whatever the viewer did meanwhile. The
// servers add nothing to this: the simulated services carry the lesson.
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "rooms/common/RoomLeaving.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using platform::x11::PixelRect;
using testsupport::RoomKind;

namespace {

class ViewerWindowOnScreenTest : public OnScreenLessonFixture {
protected:
    void SetUp() override
    {
        OnScreenLessonFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startLessonService();
    }

    // What a room window that never shared is like, read before the share.
    struct Look {
        platform::Rect frame;
        PixelRect client;
        PixelRect framed;
    };
    Look lookOf(platform::Window& window)
    {
        XId id = xid(window);
        return { window.frame(), rootGeometry(id), rootGeometry(frameOf(id)) };
    }
    void expectLooksAsBefore(platform::Window& window, const Look& before)
    {
        XId id = xid(window);
        EXPECT_TRUE(run([&] { return isViewable(id) && rootGeometry(id) == before.client; }))
            << ::testing::PrintToString(rootGeometry(id));
        EXPECT_EQ(window.frame(), before.frame);
        EXPECT_FALSE(window.isFullScreen());
        EXPECT_EQ(window.styleMask(), RoomLeaving::NormalStyleMask);
        // The manager's frame, title bar and all, is where it was: on screen.
        EXPECT_EQ(rootGeometry(frameOf(id)), before.framed);
        EXPECT_GE(rootGeometry(frameOf(id)).y, 0);
        // Fully redrawn: the server shows what the window draws, nothing of
        // the full-screen picture or of anything else.
        run([] { return false; }, 0.3);
        EXPECT_EQ(pixelsDifferingFromRendering(window), 0);
    }
};

TEST_F(ViewerWindowOnScreenTest, AViewerMinimisedDuringAShareGetsItsWindowBackAsItWasAfterIt)
{
    join(RoomKind::Classroom, "732010");
    auto teacher = participant("2001");
    teacher.join();
    settleLesson();
    auto window = room->window();
    XId id = xid(*window);
    const Look before = lookOf(*window);
    EXPECT_EQ(pixelsDifferingFromRendering(*window), 0);

    teacher.shareScreen({ 1280, 1024 });
    ASSERT_TRUE(run([&] { return window->isFullScreen() && rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; }))
        << ::testing::PrintToString(rootGeometry(id));

    requestMinimise(id);
    ASSERT_TRUE(run([&] { return !isViewable(id); })) << "the manager never minimised the window";
    settleLesson();

    teacher.stopSharingScreen();
    settleLesson();
    expectLooksAsBefore(*window, before);
    EXPECT_TRUE(run([&] { return focusedWindow() == id; })) << "the window is back in front, with the keyboard";
}

TEST_F(ViewerWindowOnScreenTest, AViewerLeavesTheSharesFullScreenByEscOrThroughTheManager)
{
    join(RoomKind::Classroom, "732010");
    auto teacher = participant("2001");
    teacher.join();
    settleLesson();
    auto window = room->window();
    XId id = xid(*window);
    const Look before = lookOf(*window);

    for (bool byEscape : { true, false }) {
        SCOPED_TRACE(byEscape ? "by Esc" : "through the manager");
        teacher.shareScreen({ 1280, 1024 });
        ASSERT_TRUE(run([&] { return window->isFullScreen() && rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; }));
        if (byEscape) {
            ASSERT_TRUE(run([&] { return focusedWindow() == id; }));
            tapKeysym(XK_Escape);
        } else {
            requestState(id, false, "_NET_WM_STATE_FULLSCREEN");
        }
        ASSERT_TRUE(run([&] { return !window->isFullScreen(); })) << "still full screen";
        EXPECT_TRUE(run([&] { return rootGeometry(id) == before.client; }))
            << ::testing::PrintToString(rootGeometry(id));
        EXPECT_EQ(window->frame(), before.frame);

        teacher.stopSharingScreen();
        settleLesson();
        expectLooksAsBefore(*window, before);
    }
}

} // namespace
