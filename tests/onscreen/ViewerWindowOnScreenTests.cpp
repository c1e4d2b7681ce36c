// A viewer of another participant's share, on a desktop with a window
// manager: the room window goes full screen for the share and comes back
// where and as it was after it, whatever the viewer did meanwhile. The
// servers add nothing to this: the simulated services carry the lesson.
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "rooms/common/RoomLeaving.h"

#include <gtest/gtest.h>

#include "tests/support/x11/XlibWithoutClashes.h"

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
    // The classroom joined as a student with the teacher in it, settled:
    // the teacher, and the room window with its look before any share.
    struct Viewing {
        testsupport::ScriptedLessonParticipant teacher;
        std::shared_ptr<platform::Window> window;
        XId id;
        Look before;
    };
    Viewing joinWithTheTeacher()
    {
        join(RoomKind::Classroom, "732010");
        auto teacher = participant("2001");
        teacher.join();
        settleLesson();
        auto window = room->window();
        return { std::move(teacher), window, xid(*window), lookOf(*window) };
    }
    // The teacher shares a screen of the display's size; true once the
    // window shows it full screen.
    bool showsTheShareFullScreen(testsupport::ScriptedLessonParticipant& teacher, platform::Window& window)
    {
        teacher.shareScreen({ 1280, 1024 });
        XId id = xid(window);
        return run([&] { return window.isFullScreen() && rootGeometry(id) == PixelRect { 0, 0, 1280, 1024 }; });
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
    auto [teacher, window, id, before] = joinWithTheTeacher();
    EXPECT_EQ(pixelsDifferingFromRendering(*window), 0);

    ASSERT_TRUE(showsTheShareFullScreen(teacher, *window)) << ::testing::PrintToString(rootGeometry(id));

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
    auto [teacher, window, id, before] = joinWithTheTeacher();

    for (bool byEscape : { true, false }) {
        SCOPED_TRACE(byEscape ? "by Esc" : "through the manager");
        ASSERT_TRUE(showsTheShareFullScreen(teacher, *window));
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
