// The teacher's room window after his own share, under a window manager:
// the share turns it into a strip and back, and it comes back as it stood
// before: maximised again when it was (the manager's own state, its frame
// the work area), in full screen again with the maximised state behind it
// when it was both, else exactly where it was, its control bar on the screen.
#include "tests/onscreen/ClassroomOnScreenFixture.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/ShareStrip.h"
#include "shell/widgets/ZRBaseButton.h"

#include <gtest/gtest.h>

#include "tests/support/x11/XlibWithoutClashes.h"

#include <algorithm>
#include <memory>
#include <string>

using platform::x11::PixelRect;
using testsupport::RoomKind;

namespace {

constexpr const char* kMaximisedVertically = "_NET_WM_STATE_MAXIMIZED_VERT";
constexpr const char* kMaximisedHorizontally = "_NET_WM_STATE_MAXIMIZED_HORZ";
constexpr const char* kFullScreen = "_NET_WM_STATE_FULLSCREEN";

class RoomWindowAfterShareOnScreenTest : public ClassroomOnScreenFixture {
protected:
    XId roomId() { return xid(*room->window()); }

    // Where the server shows the room's control bar, in root pixels: the X
    // window holds the room's content, whose bottom edge is the bar's.
    PixelRect barOnScreen()
    {
        auto shown = bar();
        PixelRect content = rootGeometry(roomId());
        platform::Rect inWindow = shown->convertRectToView(shown->bounds(), nullptr);
        int bottom = content.y + content.height - static_cast<int>(inWindow.y());
        return { content.x + static_cast<int>(inWindow.x()), bottom - static_cast<int>(inWindow.height()),
            static_cast<int>(inWindow.width()), static_cast<int>(inWindow.height()) };
    }

    // Shares the screen through the bar's button and its question, and stops
    // the share through the strip's stop button and its question.
    void shareAndStop()
    {
        auto host = room->window();
        clickView(*bar()->shareScreenBtn());
        ASSERT_TRUE(run([&] { return host->attachedSheet() && isViewable(xid(*host->attachedSheet())); }))
            << "no question before the share";
        clickView(*sheetButton(*host, platform::ModalResponse::FirstButton));
        ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 60))
            << "the share never started";
        ASSERT_TRUE(run([&] {
            PixelRect shown = rootGeometry(roomId());
            return shown.width == ShareStrip::StripSize.width && shown.height == ShareStrip::StripSize.height;
        },
            15))
            << "the strip never showed";

        clickView(*bar()->finishClassBtn());
        ASSERT_TRUE(run([&] { return overlay()->attachedSheet() && isViewable(xid(*overlay()->attachedSheet())); }))
            << "no question before the share stops";
        clickView(*sheetButton(*overlay(), platform::ModalResponse::FirstButton));
        ASSERT_TRUE(run([&] { return !overlay()->isVisible(); }, 15)) << "the share never stopped";
    }

    // Runs until the room window shows at `expected` (its X window's place),
    // or a generous while has passed: the manager takes its time.
    bool showsAt(const PixelRect& expected)
    {
        return run([&] { return rootGeometry(roomId()) == expected; }, 10);
    }

    bool isFullScreenOnScreen()
    {
        auto names = stateNames(roomId());
        return std::find(names.begin(), names.end(), kFullScreen) != names.end();
    }
    // The manager keeps the room window in full screen (the state, and the
    // whole screen its frame's), and the room's window knows it.
    bool showsFullScreen()
    {
        const PixelRect screen { 0, 0, x11test::XvfbServer::kWidth, x11test::XvfbServer::kHeight };
        return run([&] {
            return isFullScreenOnScreen() && rootGeometry(frameOf(roomId())) == screen && room->window()->isFullScreen();
        },
            10);
    }
    // The manager keeps the room window maximised, out of full screen, and
    // the room's window knows it.
    bool showsMaximised()
    {
        return run([&] {
            return !isFullScreenOnScreen() && isMaximised(roomId()) && rootGeometry(frameOf(roomId())) == workArea()
                && room->window()->isZoomed() && !room->window()->isFullScreen();
        },
            10);
    }
    std::string statesNow()
    {
        std::string names;
        for (const auto& name : stateNames(roomId()))
            names += name + " ";
        return names + "frame " + ::testing::PrintToString(rootGeometry(frameOf(roomId())));
    }
};

TEST_F(RoomWindowAfterShareOnScreenTest, AMaximisedRoomWindowIsMaximisedAgainWithItsBarOnTheScreen)
{
    join(RoomKind::Classroom, "732001");
    const PixelRect opened = rootGeometry(roomId());
    // The teacher maximises the room window with the manager's button.
    requestState(roomId(), true, kMaximisedVertically, kMaximisedHorizontally);
    ASSERT_TRUE(run([&] { return isMaximised(roomId()) && rootGeometry(frameOf(roomId())) == workArea(); }))
        << "the manager never maximised the room window";
    settleLesson();
    const PixelRect before = rootGeometry(roomId());

    shareAndStop();
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(showsAt(before)) << "the room window came back elsewhere";
    EXPECT_TRUE(isMaximised(roomId())) << "the room window is no longer maximised";
    const PixelRect area = workArea();
    EXPECT_EQ(rootGeometry(frameOf(roomId())), area);
    PixelRect shownBar = barOnScreen();
    EXPECT_GE(shownBar.y, area.y);
    EXPECT_LE(shownBar.y + shownBar.height, area.y + area.height)
        << "the control bar's bottom " << shownBar.y + shownBar.height - area.y - area.height
        << " px below the screen";

    // Restored by the manager's button, it goes back to where it was before
    // the teacher maximised it.
    requestState(roomId(), false, kMaximisedVertically, kMaximisedHorizontally);
    EXPECT_TRUE(showsAt(opened)) << "the window's own place was lost";
}

// Maximised and then put in full screen, the room window comes back in full
// screen, and keeps both places behind it: leaving full screen finds it
// maximised, and ending that finds it where the room opened it, its title
// bar showing the online count as before.
TEST_F(RoomWindowAfterShareOnScreenTest, AMaximisedRoomWindowInFullScreenComesBackWithBothStates)
{
    join(RoomKind::Classroom, "732001");
    auto host = room->window();
    const PixelRect opened = rootGeometry(roomId());
    requestState(roomId(), true, kMaximisedVertically, kMaximisedHorizontally);
    ASSERT_TRUE(showsMaximised()) << "the manager never maximised the room window: " << statesNow();
    requestState(roomId(), true, kFullScreen);
    ASSERT_TRUE(showsFullScreen()) << "the manager never put the room window in full screen: " << statesNow();
    settleLesson();
    // The layer keeps both states, as without a window manager.
    EXPECT_TRUE(host->isFullScreen());
    EXPECT_TRUE(host->isZoomed());
    const std::string title = utf8Property(roomId(), "_NET_WM_NAME");
    EXPECT_EQ(title, platform::localizedFormat("ONLINE_COUNT", { "1" }));
    pictureOfScreen("room-full-screen-before-share.png");

    shareAndStop();
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(showsFullScreen()) << "not in full screen after the share: " << statesNow();
    EXPECT_TRUE(host->isFullScreen());
    EXPECT_TRUE(host->isZoomed());
    settleLesson();
    EXPECT_TRUE(isFullScreenOnScreen()) << "full screen did not last: " << statesNow();
    pictureOfScreen("room-full-screen-after-share.png");

    requestState(roomId(), false, kFullScreen);
    EXPECT_TRUE(showsMaximised()) << "not maximised on leaving full screen: " << statesNow();
    settleLesson();
    EXPECT_TRUE(host->isZoomed());
    EXPECT_FALSE(host->isFullScreen());

    requestState(roomId(), false, kMaximisedVertically, kMaximisedHorizontally);
    EXPECT_TRUE(showsAt(opened)) << "the window's own place was lost: " << statesNow();
    // The manager may show the place before the state that goes with it.
    EXPECT_TRUE(run([&] { return !host->isZoomed(); }, 10)) << "still maximised: " << statesNow();
    EXPECT_EQ(utf8Property(roomId(), "_NET_WM_NAME"), title) << "the title bar lost the online count";
    pictureOfScreen("room-after-full-screen-and-maximised.png");
}

// A room window that was not maximised comes back exactly where it stood:
// where the room opened it, and where the user moved it up to the screen's
// top edge, the manager's title bar touching it.
TEST_F(RoomWindowAfterShareOnScreenTest, ARoomWindowThatWasNotMaximisedComesBackExactlyWhereItWas)
{
    join(RoomKind::Classroom, "732001");
    auto host = room->window();
    const PixelRect opened = rootGeometry(roomId());
    const int titleBar = opened.y - rootGeometry(frameOf(roomId())).y;
    struct Case {
        const char* place;
        bool movedToTheTop;
    };
    for (const auto& [place, movedToTheTop] : { Case { "where the room opened it", false },
             Case { "moved up to the top edge", true } }) {
        SCOPED_TRACE(place);
        if (movedToTheTop) {
            // The user drags the window up through the manager.
            XMoveWindow(observer(), roomId(), opened.x, titleBar);
            XSync(observer(), xlib::False);
            ASSERT_TRUE(run([&] { return rootGeometry(frameOf(roomId())).y == 0; })) << "the window never moved";
            settleLesson();
            // The window stays where the user put it, though that lies above
            // the layer's menu-bar strip.
            EXPECT_EQ(rootGeometry(frameOf(roomId())).y, 0) << "the window went back down";
        }
        const PixelRect before = rootGeometry(roomId());
        shareAndStop();
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(showsAt(before)) << "the room window came back elsewhere";
        EXPECT_FALSE(isMaximised(roomId()));
        EXPECT_FALSE(host->isFullScreen());
    }
}

} // namespace
