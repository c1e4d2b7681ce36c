// The login window under a window manager, moved by the user through it,
// hidden while the lesson it joined runs and shown again when the lesson is
// left, as the login road does: it comes back exactly where the user left
// it, also at the screen's top and left edges, and in place when it was
// never moved.
#include "tests/onscreen/ClassroomOnScreenFixture.h"

#include "app/ClientLaunch.h"
#include "platform/ui/Window.h"
#include "shell/login/ViewController.h"

#include <gtest/gtest.h>

#include "tests/support/x11/XlibWithoutClashes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using platform::x11::PixelRect;

namespace {

class LoginWindowPlaceOnScreenTest : public ClassroomOnScreenFixture {
protected:
    void TearDown() override
    {
        room.reset();
        launch.reset();
        ClassroomOnScreenFixture::TearDown();
    }

    // Starts the client as the program does: its login window shows, framed
    // by the manager.
    void startClient()
    {
        launch = ClientLaunch::start({});
        auto window = launch->loginWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(run([&] { return xid(*window) && isViewable(xid(*window)) && frameOf(xid(*window)) != xid(*window); }))
            << "the login window never showed in the manager's frame";
        settleLesson();
    }

    // Joins the lesson of `code` through the login panel's road, which hides
    // the login window once the room shows, and leaves it again as the
    // finish button does, which shows the login window again.
    void joinAndLeave(const std::string& code)
    {
        auto login = launch->loginWindow();
        const XId id = xid(*login);
        launch->loginController()->joinClass(code);
        ASSERT_TRUE(run([&] {
            auto controller = launch->loginController()->crVideoWC();
            return controller && controller->isWindowLoaded() && controller->window()->isVisible() && !isViewable(id);
        }, 20)) << "the road never reached the room";
        room = launch->loginController()->crVideoWC();
        settleLesson();
        controller()->quickClassVideo();
        ASSERT_TRUE(run([&] { return isViewable(id) && frameOf(id) != id && !room->window()->isVisible(); }, 20))
            << "the login window never came back";
    }

    std::shared_ptr<ClientLaunch> launch;
};

TEST_F(LoginWindowPlaceOnScreenTest, TheLoginWindowComesBackFromALessonExactlyWhereTheUserLeftIt)
{
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    auto login = launch->loginWindow();
    const XId id = xid(*login);

    // Where the user puts the manager's frame (its top-left corner), and how.
    struct Place {
        const char* name;
        std::optional<std::pair<int, int>> frameCorner;
        std::function<void(XId id, int x, int y)> move;
        const char* picture;
    };
    auto byPager = [this](XId window, int x, int y) { requestFrameMove(window, x, y); };
    auto byDrag = [this](XId window, int x, int y) { dragFrameTo(window, x, y); };
    const Place places[] = {
        { "where it opened", std::nullopt, nullptr, "login-where-opened" },
        { "mid-screen, through a pager", std::pair { 150, 300 }, byPager, "login-mid-screen" },
        { "at the top edge, dragged", std::pair { 101, 0 }, byDrag, "login-top-edge" },
        { "at the left edge, through a pager", std::pair { 0, 300 }, byPager, "login-left-edge" },
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        if (place.frameCorner) {
            const auto [x, y] = *place.frameCorner;
            place.move(id, x, y);
            ASSERT_TRUE(run([&] { return frameCornerIsAt(id, x, y); }))
                << "the window never moved: " << ::testing::PrintToString(rootGeometry(frameOf(id)));
        }
        const PixelRect before = rootGeometry(id);
        const PixelRect framed = rootGeometry(frameOf(id));
        const auto& layout = system().screenLayout();
        ASSERT_TRUE(run([&] { return layout.rootRect(login->contentRectForFrameRect(login->frame())) == before; }))
            << "the login window did not take the place the user gave it";
        settleLesson();
        const platform::Rect frame = login->frame();
        pictureOfScreen(std::string(place.picture) + "-before.png");

        joinAndLeave("732001");
        ASSERT_FALSE(HasFatalFailure());
        // The manager may show the frame on its way first.
        EXPECT_TRUE(run([&] { return rootGeometry(id) == before && rootGeometry(frameOf(id)) == framed; }))
            << "back at " << ::testing::PrintToString(rootGeometry(id)) << " in "
            << ::testing::PrintToString(rootGeometry(frameOf(id))) << ", was at " << ::testing::PrintToString(before)
            << " in " << ::testing::PrintToString(framed);
        settleLesson();
        EXPECT_EQ(rootGeometry(id), before) << "the window moved on after it came back";
        EXPECT_EQ(login->frame(), frame);
        pictureOfScreen(std::string(place.picture) + "-after.png");
    }
}

} // namespace
