// A room's questions (sheets) on a desktop with a window manager: a sheet
// takes the keyboard when it shows, so Esc answers it at once; it holds
// every window of its room, the share's control strip too; and what it
// covered shows again as soon as it goes. The simulated services carry the
// lesson.
#include "tests/onscreen/ClassroomOnScreenFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "shell/widgets/ZRBaseButton.h"

#include <gtest/gtest.h>

#include "tests/support/x11/XlibWithoutClashes.h"

using testsupport::RoomKind;

namespace {

class RoomSheetOnScreenTest : public ClassroomOnScreenFixture {
protected:
    // Whether the server shows a window without a title bar at its frame.
    bool shownWhereTheLayerPutIt(platform::Window& window)
    {
        auto frame = window.frame();
        platform::x11::PixelRect expected { static_cast<int>(frame.x()),
            x11test::XvfbServer::kHeight - static_cast<int>(frame.maxY()), static_cast<int>(frame.width()),
            static_cast<int>(frame.height()) };
        return xid(window) && isViewable(xid(window)) && rootGeometry(xid(window)) == expected;
    }
    // Whether the window's sheet is shown on the screen.
    bool sheetOnScreen(platform::Window& window)
    {
        auto sheet = window.attachedSheet();
        return sheet && xid(*sheet) && isViewable(xid(*sheet));
    }
};

TEST_F(RoomSheetOnScreenTest, TheStopShareQuestionHoldsTheControlStripAndAnswersEscAtOnce)
{
    join(RoomKind::Classroom, "732001");
    auto host = room->window();
    clickView(*bar()->shareScreenBtn());
    ASSERT_TRUE(run([&] { return sheetOnScreen(*host); })) << "no question before the share";
    // Esc at once, without a click on the question first: no share.
    tapKeysym(XK_Escape);
    EXPECT_TRUE(run([&] { return !host->attachedSheet(); }, 5)) << "Esc did not answer the question";
    clickView(*bar()->shareScreenBtn());
    ASSERT_TRUE(run([&] { return sheetOnScreen(*host); })) << "no question before the share";
    clickView(*sheetButton(*host, platform::ModalResponse::FirstButton));
    ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 60))
        << "the share never started";
    // The manager has moved the room window down to the strip.
    ASSERT_TRUE(run([&] { return shownWhereTheLayerPutIt(*host); }, 15)) << "the strip never showed";

    // The question before the share stops, from the strip's stop button,
    // shows on the overlay; Esc at once answers it, and the share goes on.
    clickView(*bar()->finishClassBtn());
    ASSERT_TRUE(run([&] { return sheetOnScreen(*overlay()); })) << "no question before the share stops";
    tapKeysym(XK_Escape);
    EXPECT_TRUE(run([&] { return !overlay()->attachedSheet(); }, 5)) << "Esc did not answer the question at once";
    // Asked again: a press on the strip's mute button changes nothing
    // while it is up, and Esc still answers. The press goes in as the
    // server's own would, in its place before the key: a press on a window
    // without the focus passes the window manager first, which may hand it
    // on after a key that followed it.
    clickView(*bar()->finishClassBtn());
    ASSERT_TRUE(run([&] { return sheetOnScreen(*overlay()); })) << "no question before the share stops";
    auto mute = bar()->buttonMute();
    const bool muted = mute->customStatus();
    const auto onMute = mute->window()->convertPointToScreen(mute->convertPointToView(mute->bounds().center(), nullptr));
    for (auto type : { platform::EventType::LeftMouseDown, platform::EventType::LeftMouseUp })
        platform::Application::shared().sendEvent(platform::Event::mouse(type, onMute, nullptr));
    // The media service would have answered a switch by now.
    settleLesson();
    EXPECT_EQ(mute->customStatus(), muted) << "the strip took a press under the question";
    tapKeysym(XK_Escape);
    EXPECT_TRUE(run([&] { return !overlay()->attachedSheet(); }, 5)) << "Esc did not answer the question";
    EXPECT_TRUE(overlay()->isVisible());
}

TEST_F(RoomSheetOnScreenTest, WhatTheLeaveQuestionCoveredShowsAgainAsSoonAsEscAnswersIt)
{
    join(RoomKind::Classroom, "732001");
    auto host = room->window();
    clickView(*bar()->finishClassBtn());
    ASSERT_TRUE(run([&] { return sheetOnScreen(*host); })) << "no question before leaving";
    tapKeysym(XK_Escape);
    ASSERT_TRUE(run([&] { return !host->attachedSheet(); }, 5)) << "Esc did not answer the question";
    int differing = -1;
    EXPECT_TRUE(run([&] { return (differing = pixelsDifferingFromRendering(*host)) == 0; }, 3))
        << differing << " pixels of the room window still differ from what it draws";
}

} // namespace
