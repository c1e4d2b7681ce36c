// The teacher's room window minimised and restored under a window manager,
// by the manager as a person does and by the program: it comes back exactly
// where it stood, also where the user had dragged it up to the screen's top
// edge, and stays there however often it goes.
#include "tests/onscreen/ClassroomOnScreenFixture.h"

#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "tests/support/x11/XlibWithoutClashes.h"

#include <functional>
#include <string>

using platform::x11::PixelRect;
using testsupport::RoomKind;

namespace {

class RoomWindowMinimisedOnScreenTest : public ClassroomOnScreenFixture {
protected:
    XId roomId() { return xid(*room->window()); }
};

TEST_F(RoomWindowMinimisedOnScreenTest, ARoomWindowComesBackExactlyWhereItStood)
{
    join(RoomKind::Classroom, "732001");
    auto host = room->window();
    const XId id = roomId();
    ASSERT_NE(frameOf(id), id) << "the manager gave the room window no frame";
    const PixelRect opened = rootGeometry(id);
    const int titleBar = opened.y - rootGeometry(frameOf(id)).y;

    struct Way {
        const char* name;
        std::function<void()> minimise;
        std::function<void()> restore;
    };
    const Way ways[] = {
        { "the manager both ways", [&] { requestMinimise(id); }, [&] { requestActivation(id); } },
        { "the program, then the manager", [&] { host->miniaturize(); }, [&] { requestActivation(id); } },
    };
    struct Case {
        const char* place;
        bool movedToTheTop;
        const char* picture;
    };
    for (const auto& [place, movedToTheTop, picture] :
        { Case { "where the room opened it", false, "room-minimised-where-opened" },
            Case { "moved up to the top edge", true, "room-minimised-at-the-top" } }) {
        SCOPED_TRACE(place);
        if (movedToTheTop) {
            // The user drags the window up through the manager.
            XMoveWindow(observer(), id, opened.x, titleBar);
            XSync(observer(), xlib::False);
            ASSERT_TRUE(run([&] { return rootGeometry(frameOf(id)).y == 0; })) << "the window never moved";
            settleLesson();
        }
        const PixelRect before = rootGeometry(id);
        const PixelRect framed = rootGeometry(frameOf(id));
        const auto& layout = system().screenLayout();
        ASSERT_TRUE(run([&] { return layout.rootRect(host->contentRectForFrameRect(host->frame())) == before; }))
            << "the room's window did not take the place the user gave it";
        const platform::Rect frame = host->frame();
        pictureOfScreen(std::string(picture) + "-before.png");
        for (const auto& way : ways) {
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
                way.minimise();
                ASSERT_TRUE(run([&] { return !isViewable(id) && wmState(id) == IconicState && host->isMiniaturized(); }))
                    << "not minimised: WM_STATE " << wmState(id);
                settleLesson();
                way.restore();
                ASSERT_TRUE(run([&] { return isViewable(id) && !host->isMiniaturized(); })) << "never restored";
                settleLesson();
                // The manager may show the frame growing back first.
                EXPECT_TRUE(run([&] { return rootGeometry(id) == before && rootGeometry(frameOf(id)) == framed; }))
                    << "back at " << ::testing::PrintToString(rootGeometry(id)) << ", was at "
                    << ::testing::PrintToString(before);
                settleLesson();
                EXPECT_EQ(rootGeometry(id), before) << "the window moved on after it came back";
                EXPECT_EQ(host->frame(), frame);
            }
        }
        pictureOfScreen(std::string(picture) + "-after.png");
    }
}

} // namespace
