// The sharer's room window around his own share, in every room: the share
// turns it into a strip and back, and it comes back as it stood, with the
// title it had.
#include "platform/foundation/Localization.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/common/ShareStrip.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/support/EveryRoomFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace platform;
using roomtest::RoomCase;
using testsupport::RoomKind;

namespace {

class RoomWindowAroundShareTest : public roomtest::EveryRoomFixture {
protected:
    // The room's share button (or, while it is hidden in the strip, the
    // finish button, which stops the share instead), found in its control bar.
    static std::shared_ptr<ZRBaseButton> shareStopperIn(const std::shared_ptr<View>& view)
    {
        if (!view)
            return nullptr;
        auto shownOf = [](const std::shared_ptr<ZRBaseButton>& share, const std::shared_ptr<ZRBaseButton>& finish) {
            return share->isHiddenOrHasHiddenAncestor() ? finish : share;
        };
        if (auto bar = std::dynamic_pointer_cast<YBControlBar>(view))
            return shownOf(bar->shareScreenBtn(), bar->finishClassBtn());
        if (auto bar = std::dynamic_pointer_cast<ZRControlBar>(view))
            return shownOf(bar->shareScreenBtn(), bar->finishClassBtn());
        for (const auto& sub : view->subviews())
            if (auto found = shareStopperIn(sub))
                return found;
        return nullptr;
    }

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
        auto button = shareStopperIn(room.contentView());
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

INSTANTIATE_TEST_SUITE_P(EveryRoom, RoomWindowAroundShareTest,
    ::testing::Values(RoomCase { "Classroom", RoomKind::Classroom, "732001" },
        RoomCase { "SmallClass", RoomKind::SmallClass, "732001" },
        RoomCase { "OneToOne", RoomKind::OneToOne, "732101" }),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

} // namespace
