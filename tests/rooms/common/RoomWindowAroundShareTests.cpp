// The sharer's room window around his own share, in every room: the share
// turns it into a strip and back, and it comes back as it stood, with the
// title it had.
#include "platform/foundation/Localization.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/common/ShareStrip.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/support/EveryRoomFixture.h"
#include "tests/support/lesson/ShareControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using roomtest::RoomCase;
using testsupport::RoomKind;

namespace {

class RoomWindowAroundShareTest : public roomtest::EveryRoomFixture {
protected:
    // Whether the share runs, as the room's state says.
    bool sharing() const
    {
        const RoomOperationState& state = GetParam().kind == RoomKind::Classroom
            ? static_cast<const RoomOperationState&>(*CROperationManager::shareManager())
            : *ZRVideoOperationManager::shareManager();
        return state.classStatusType() == RoomOperationState::kShareRuns;
    }

    // Presses the button that starts or stops the share, as the sharer does,
    // and confirms the question wherever it shows.
    void pressShareAndConfirm(Window& room)
    {
        auto button = testsupport::shareControlIn(room.contentView());
        ASSERT_TRUE(button) << "no share button";
        ui().click(*button);
        ui().settle();
        std::shared_ptr<Window> asking;
        for (const auto& window : Application::shared().orderedWindows())
            if (window->attachedSheet())
                asking = window;
        ASSERT_TRUE(asking) << "the share button asks first";
        ASSERT_TRUE(ui().answerSheet(*asking, ModalResponse::FirstButton));
        // The capture waits for the camera a moment.
        advance(2);
        ui().settle();
    }
};

// Zoomed, in full screen, or both, the room window is so again after the
// share, and keeps what lies behind: full screen ends in the zoom it was
// entered from, and the zoom in the frame the window had before.
TEST_P(RoomWindowAroundShareTest, TheRoomWindowStandsAsBeforeTheShareAndKeepsWhatLayBehind)
{
    auto room = openAs(GetParam());
    ASSERT_TRUE(room);
    const Rect own = room->frame();
    const Rect screen = Screen::screens().front()->frame();
    const Rect visible = Screen::screens().front()->visibleFrame();
    const Rect atTheTop { 100, screen.maxY() - own.height(), own.width(), own.height() };
    struct Case {
        const char* what;
        std::function<void(Window&)> stand;
        Rect plain;
    };
    const Case cases[] = {
        { "at its own frame", [](Window&) { }, own },
        { "at the screen's top edge", [&](Window& window) { window.setPlacement({ atTheTop, false, false }); },
            atTheTop },
        { "zoomed", [](Window& window) { window.setZoomed(true); }, own },
        { "in full screen", [](Window& window) { window.toggleFullScreen(); }, own },
        { "zoomed, then in full screen",
            [](Window& window) {
                window.setZoomed(true);
                window.toggleFullScreen();
            },
            own },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room->setPlacement({ own, false, false });
        c.stand(*room);
        const WindowPlacement before = room->placement();
        const Rect shown = room->frame();

        pressShareAndConfirm(*room);
        ASSERT_TRUE(sharing());
        EXPECT_EQ(room->frame().size, ShareStrip::StripSize);
        EXPECT_FALSE(room->isZoomed());
        EXPECT_FALSE(room->isFullScreen());

        pressShareAndConfirm(*room);
        ASSERT_FALSE(sharing());
        EXPECT_EQ(room->placement(), before);
        EXPECT_EQ(room->frame(), shown);
        EXPECT_EQ(room->styleMask() & ~WindowStyle::FullScreen, RoomLeaving::NormalStyleMask);

        if (room->isFullScreen()) {
            room->toggleFullScreen();
            EXPECT_EQ(room->isZoomed(), before.zoomed);
            EXPECT_EQ(room->frame(), before.zoomed ? visible : c.plain);
        }
        room->setZoomed(false);
        EXPECT_EQ(room->frame(), c.plain) << "the frame behind the zoom and full screen is lost";
    }
}

// The title the room window shows (the online count in the classroom, the
// program's name elsewhere) is the same after the share as before it.
TEST_P(RoomWindowAroundShareTest, TheTitleIsTheSameAfterTheShare)
{
    auto room = openAs(GetParam());
    ASSERT_TRUE(room);
    const std::string before = room->title();
    if (GetParam().kind == RoomKind::Classroom)
        EXPECT_EQ(before, localizedFormat("ONLINE_COUNT", { "1" }));
    else
        EXPECT_EQ(before, localized("WINDOW_TITLE_QUORIVALE"));

    for (int share = 1; share <= 2; ++share) {
        SCOPED_TRACE("share " + std::to_string(share));
        pressShareAndConfirm(*room);
        ASSERT_TRUE(sharing());
        pressShareAndConfirm(*room);
        ASSERT_FALSE(sharing());
        EXPECT_EQ(room->title(), before);
        EXPECT_EQ(room->titleVisibility(), TitleVisibility::Visible);
    }
}

// The desktop moving or resizing the sharer's strip (the user through a
// window manager, another program) moves nothing else the share shows (the
// frame, the participant column or tiles) and leaves the capture as it
// began; the strip never stands over the shared frame, and the question
// before the share stops opens on the screen. The pointer has passed over
// the strip first, as on the way to its buttons.
TEST_P(RoomWindowAroundShareTest, TheStripPlacedByTheDesktopLeavesTheShareWhereItWasLaidOut)
{
    auto room = openAs(GetParam());
    ASSERT_TRUE(room);
    pressShareAndConfirm(*room);
    ASSERT_TRUE(sharing());
    std::shared_ptr<ZRShareScreenWindow> frame;
    std::vector<std::pair<std::shared_ptr<Window>, Rect>> shown;
    for (const auto& window : Application::shared().orderedWindows()) {
        if (window == room || !window->isVisible())
            continue;
        shown.emplace_back(window, window->frame());
        if (auto overlay = std::dynamic_pointer_cast<ZRShareScreenWindow>(window))
            frame = overlay;
    }
    ASSERT_TRUE(frame) << "no shared frame";
    auto capture = [] {
        auto engine = std::dynamic_pointer_cast<SimulatedRtcEngine>(AgoraManager::shareInstance()->agoraKit());
        return engine ? engine->state().screenCapture : std::nullopt;
    };
    const auto captured = capture();
    ASSERT_TRUE(captured);
    ui().moveTo(room->frame().center());
    ui().moveTo(frame->frame().center());

    struct Case {
        const char* what;
        Rect offered;
        Rect strip;
    };
    const Case cases[] = {
        { "moved 100 up, over the frame's bottom", { 0, 100, 656, 56 }, { 0, 0, 656, 56 } },
        { "moved along the screen's bottom", { 300, 0, 656, 56 }, { 300, 0, 656, 56 } },
        { "resized to 1200 by 400 from its top-left corner", { 300, 56 - 400, 1200, 400 }, { 300, 0, 656, 56 } },
        { "moved into the frame's middle", { 200, 400, 656, 56 }, { 200, 0, 656, 56 } },
        { "moved and resized into the frame", { 200, 300, 1200, 400 }, { 200, 0, 656, 56 } },
    };
    for (const auto& [what, offered, strip] : cases) {
        SCOPED_TRACE(what);
        room->desktopDidPlace(offered);
        ui().settle();
        EXPECT_EQ(room->frame(), strip);
        EXPECT_FALSE(room->frame().intersects(frame->frame())) << "the strip stands in the shared frame";
        for (const auto& [window, where] : shown)
            EXPECT_EQ(window->frame(), where) << "a window the share showed moved";
        EXPECT_EQ(capture(), captured);

        auto stopper = testsupport::shareControlIn(room->contentView());
        ASSERT_TRUE(stopper);
        ui().click(*stopper);
        ui().settle();
        auto question = frame->attachedSheet();
        ASSERT_TRUE(question) << "no question on the frame before the share stops";
        EXPECT_TRUE(Screen::screens().front()->visibleFrame().contains(question->frame()));
        ASSERT_TRUE(ui().answerSheet(*frame, ModalResponse::SecondButton));
        ui().settle();
        ASSERT_TRUE(sharing()) << "the share ended";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoom, RoomWindowAroundShareTest,
    ::testing::Values(RoomCase { "Classroom", RoomKind::Classroom, "732001" },
        RoomCase { "SmallClass", RoomKind::SmallClass, "732001" },
        RoomCase { "OneToOne", RoomKind::OneToOne, "732101" }),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

} // namespace
