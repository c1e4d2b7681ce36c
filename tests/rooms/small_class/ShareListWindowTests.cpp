/*
 * Checks the share-list column window, a chromeless strip of user tiles with page buttons that
 * works in video-tile or name-list mode. SetUp sets a single 1440-by-900 screen and builds the
 * window. Tests bring users online through the fixture and call layout, which sizes the window for
 * the online count and lays it out. They then read frames, the shown rows, button images, and the
 * notifications and engine calls the column caused. Window frames count y from the bottom, so the
 * helpers convert them to top-down order.
 */
#include "platform/ui/Screen.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/YBCustomButton.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "services/util/MediaUserID.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseView.h"
#include "tests/rooms/small_class/SmallClassFixture.h"

#include <cstdlib>

using namespace platform;

namespace {

using Ids = std::vector<std::string>;


class ShareListWindowTest : public SmallClassFixture {
protected:
    void SetUp() override
    {
        SmallClassFixture::SetUp();
        ui().setScreens({ { 0, 0, 1440, 900 } });
        list = YBShareLIstWindow::initWithContentRect({}, ShareListColumn::kStyleMask, BackingStore::Buffered, false);
    }

    void layout()
    {
        // The column sizes itself from the online count, so users must be online before this runs.
        list->layoutForUserVideoStreamArea(static_cast<std::int64_t>(room()->onlineUsers().size()));
        list->layoutIfNeeded();
    }
    // The shown tiles of the column, top to bottom.
    Ids shownRows()
    {
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& view : list->videoCanvasView()->subviews())
            if (!view->isHidden())
                rows.emplace_back(-view->frame().maxY(), *std::dynamic_pointer_cast<YBUserVideoStream>(view)->userID());
        // The key -maxY sorts the highest tile first, which turns bottom-up frames into
        // top-to-bottom order.
        std::sort(rows.begin(), rows.end());
        Ids ids;
        for (const auto& [top, id] : rows)
            ids.push_back(id);
        return ids;
    }
    // A tile's place in the tile area, y counted from the area's top.
    static Rect fromTop(const View& view)
    {
        Rect frame = view.frame();
        // Example: in a 342-high area, a 112-high tile at y 230 has maxY 342 and so gets top 0.
        frame.origin.y = view.superview()->bounds().height() - frame.maxY();
        return frame;
    }
    std::string pageButtons() const
    {
        auto look = [](const PlainToggleButton& button) {
            // Appends "(inert)" when the button ignores clicks, so a single string shows both the
            // image and whether the button reacts.
            return button.image()->name() + (button.ignoresClick() ? " (inert)" : "");
        };
        return look(*list->turnLeftButton()) + " / " + look(*list->turnRightButton());
    }

    std::shared_ptr<YBShareLIstWindow> list;
};

TEST_F(ShareListWindowTest, ANewColumnIsAGreyChromelessWindowInVideoTileMode)
{
    EXPECT_EQ(list->styleMask(), 32771u);
    EXPECT_FALSE(list->hasShadow());
    EXPECT_TRUE(list->isMovableByWindowBackground());
    for (const auto& view : list->frameView()->subviews())
        EXPECT_NE(view->className(), "NSTitlebarContainerView");
    EXPECT_EQ(list->contentView()->layer().backgroundColor(), Color::grey(153.0 / 255));
    EXPECT_EQ(list->toolBar()->layer().backgroundColor(), Color::grey(38.0 / 255));
    EXPECT_FALSE(list->isListStatus());
    EXPECT_EQ(list->currentPageNumber(), 1);
    EXPECT_TRUE(list->arraySort().empty());
    // Tile mode starts out selected: its button shows the selected image and ignores clicks, while
    // the name-list button stays clickable.
    EXPECT_EQ(list->leftButton()->image()->name(), "share_small_sel_icon");
    EXPECT_TRUE(list->leftButton()->ignoresClick());
    EXPECT_EQ(list->rightButton()->image()->name(), "share_min_nor_icon");
    EXPECT_FALSE(list->rightButton()->ignoresClick());
    EXPECT_EQ(pageButtons(), "up_turn_nor_icon / down_turn_nor_icon");
}

TEST_F(ShareListWindowTest, HeightAndPagesByUsersModeAndScreen)
{
    struct Case {
        double screenHeight;
        int online;
        bool list;
        double height, tileArea;
        std::int64_t pages, perPage;
    } cases[] = {
        { 900, 1, false, 193, 112, 1, 0 },
        { 900, 3, false, 423, 342, 1, 0 },
        { 900, 6, false, 768, 687, 1, 0 },
        { 900, 8, true, 422, 341, 1, 0 },
        { 900, 8, false, 878, 797, 2, 6 },
        { 900, 20, false, 878, 797, 4, 6 },
        { 1080, 20, false, 1058, 977, 3, 8 },
        { 1080, 20, true, 938, 857, 1, 0 },
        // Hundreds of users on a low screen still page one row at a time.
        { 600, 400, false, 578, 497, 400, 1 },
    };
    // Traced for tiles: each tile is 112 high with a 3-point gap, and the chrome adds 81. Three
    // users give 3×112+2×3 = 342 and a 423-high window. On a 900 screen the window stops at 878,
    // leaving 797 for tiles: six take 687 and seven 802, so six fit a page and 20 users make 4
    // pages. On a 1080 screen, 977 fits 8 tiles, making 3 pages.
    for (const auto& c : cases) {
        ui().setScreens({ { 0, 0, 1440, c.screenHeight } });
        list = YBShareLIstWindow::initWithContentRect({}, ShareListColumn::kStyleMask, BackingStore::Buffered, false);
        goOnline(c.online);
        // Names are 40 high with the same 3-point gap: 8×40+7×3 = 341, which fits on one page.
        list->setIsListStatus(c.list);
        layout();
        const auto label = std::to_string(c.online) + (c.list ? " names" : " tiles") + " on "
            + std::to_string(static_cast<int>(c.screenHeight));
        EXPECT_EQ(list->frame().size, (Size { 210, c.height })) << label;
        EXPECT_EQ(list->videoCanvasView()->frame().height(), c.tileArea) << label;
        EXPECT_EQ(list->totalPageNumber(), c.pages) << label;
        // The per-page count is checked only when paging actually happens.
        if (c.pages > 1) {
            EXPECT_EQ(list->maxDisplayCount(), c.perPage) << label;
        }
        EXPECT_EQ(list->onlineUserLabel()->text(), "Online: " + std::to_string(c.online)) << label;
        // Empties the room so that the next case's goOnline starts again from user 1001.
        room()->onlineUsers().clear();
        room()->userStreamDic().clear();
    }
}

TEST_F(ShareListWindowTest, ChromeStandsAroundTheTileArea)
{
    goOnline(3);
    layout();
    // Window coordinates count y from the bottom: the window is 423 high.
    struct Case {
        std::shared_ptr<View> view;
        Rect frame;
    } cases[] = {
        { list->toolBar(), { 5, 392, 200, 26 } },
        { list->videoCanvasView(), { 5, 50, 200, 342 } },
        { list->turnLeftButton(), { 45, 0, 50, list->turnLeftButton()->frame().height() } },
        { list->turnRightButton(), { 115, 0, 50, list->turnRightButton()->frame().height() } },
    };
    // Converting to nil gives window coordinates. The 81 points of chrome are 5 above the 26-high
    // tool bar and 50 below the tile area, where the page buttons sit at y 0.
    for (const auto& c : cases)
        EXPECT_EQ(c.view->convertRectToView(c.view->bounds(), nullptr), c.frame) << c.view->debugName();
    // The mode buttons and the count label are in the tool bar's own coordinates.
    EXPECT_EQ(list->leftButton()->frame(), (Rect { 0, 0, 30, 26 }));
    EXPECT_EQ(list->rightButton()->frame(), (Rect { 30, 0, 30, 26 }));
    EXPECT_EQ(list->onlineUserLabel()->frame(), (Rect { 88, 2, 100, 24 }));
    EXPECT_EQ(list->onlineUserLabel()->textAlignment(), TextAlignment::Right);
}

TEST_F(ShareListWindowTest, ItHangsFromTheTopRightOfTheFirstScreen)
{
    goOnline(3);
    list->resetShowOriginOnScreen();
    // Before layout the origin is the screen's top-right corner less the 210-point width: 1440 -
    // 210 = 1230, at y 900.
    EXPECT_EQ(list->p(), (Point { 1230, 900 }));
    layout();
    list->orderFront();
    auto visible = Screen::screens().front()->visibleFrame();
    // Once ordered front, the window's top meets the top of the visible frame, so its y is that
    // top less the 423 height.
    EXPECT_EQ(list->frame(), (Rect { 1230, visible.maxY() - 423, 210, 423 }));
}

TEST_F(ShareListWindowTest, VideoTilesReceiveTheirVideoAndTilesOffThePageStopIt)
{
    // Joining with a local canvas makes the engine record the remote-video calls the column makes.
    joinMedia(create<View>());
    goOnline(8);
    for (int index = 1; index < 8; ++index)
        AgoraManager::shareInstance()->setRemoteVideoCanvas(mediaUserIDFromText(userAt(index)), tile(userAt(index))->userCanvas());
    // Users 1 and 2 are marked as displayed, so moving them off the page has something to stop.
    for (const auto& userId : users(1, 2))
        tile(userId)->setDisplayStatus(true);
    // Discards earlier notes and calls, so only the effects of the page turn are compared.
    takePosted();
    takeEngineCalls();

    // Page 2 of 8 users at 6 a page shows users 3 to 8, not just 7 and 8.
    list->setCurrentPageNumber(2);
    layout();
    EXPECT_EQ(shownRows(), users(3, 8)) << "the last page is always full";
    Ids expected;
    // Each shown user, indexes 2 to 7, gets a render-mode call and then an unmute, in row order.
    for (int index = 2; index < 8; ++index) {
        expected.push_back("setRemoteRenderMode(" + userAt(index) + ", 1)");
        expected.push_back("muteRemoteVideoStream(" + userAt(index) + ", 0)");
    }
    EXPECT_EQ(takeEngineCalls(), expected);
    // The local user's tile only hides; the remote one off the page tells the room.
    EXPECT_EQ(takePosted(), (Ids { "User_Stream_Shutup_TurnPage_Key status=1 userID=1002" }));
    EXPECT_TRUE(tile("1001")->isHidden());
    EXPECT_EQ(tile("1002")->videoStatusType(), 1);
    // Rows step down 115 = 112 + 3 from the top of the area.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(fromTop(*tile(userAt(row + 2))), (Rect { 0, 115.0 * row, 200, 112 })) << row;
    EXPECT_EQ(pageButtons(), "up_turn_icon / down_turn_nor_icon (inert)");
}

TEST_F(ShareListWindowTest, NameListRowsShowNoVideoAndTheModeButtonsAskTheRoomToSwitch)
{
    joinMedia(create<View>());
    goOnline(3);
    AgoraManager::shareInstance()->setRemoteVideoCanvas(1002, tile("1002")->userCanvas());
    layout();
    takeEngineCalls();

    // Switching to names posts the mute note; the one bound remote canvas gets a render-mode call
    // but no unmute.
    list->rightButton()->performClick();
    EXPECT_TRUE(list->isListStatus());
    EXPECT_EQ(takePosted(), (Ids { "ZR_Remote_Video_Mute_NameKey" }));
    EXPECT_EQ(takeEngineCalls(), (Ids { "setRemoteRenderMode(1002, 1)" })) << "a name row receives no video";
    list->layoutIfNeeded();
    // 3×40 for the rows, 2×3 for the gaps and 81 for the chrome: 207.
    EXPECT_EQ(list->frame().height(), 3 * 40 + 6 + 81);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(fromTop(*tile(userAt(row))), (Rect { 0, 43.0 * row, 200, 40 })) << row;
        EXPECT_EQ(tile(userAt(row))->bottomView()->frame().height(), 40) << "not a name row";
    }
    EXPECT_EQ(tile("1002")->videoStatusType(), 1);
    EXPECT_EQ(list->leftButton()->image()->name(), "share_small_nor_icon");
    EXPECT_EQ(list->rightButton()->image()->name(), "share_min_sel_icon");

    // The button of the mode in force does nothing.
    list->rightButton()->performClick();
    EXPECT_TRUE(takePosted().empty());
    EXPECT_TRUE(takeEngineCalls().empty());

    // Switching back posts the unmute note, resumes video for 1002 and 1003, and sets 1002's
    // status back to 0.
    list->leftButton()->performClick();
    EXPECT_FALSE(list->isListStatus());
    EXPECT_EQ(takePosted(), (Ids { "ZR_Remote_Video_No_Mute_NameKey" }));
    EXPECT_EQ(takeEngineCalls(),
        (Ids { "setRemoteRenderMode(1002, 1)", "muteRemoteVideoStream(1002, 0)", "muteRemoteVideoStream(1003, 0)" }));
    EXPECT_EQ(tile("1002")->videoStatusType(), 0);
}

TEST_F(ShareListWindowTest, PageButtonsTurnOnlyWhereThereIsAPageToTurnTo)
{
    goOnline(20);
    layout();
    EXPECT_EQ(pageButtons(), "up_turn_nor_icon (inert) / down_turn_icon");
    // On page 1 the up button is inert, so the click leaves the page at 1.
    list->turnLeftButton()->performClick();
    EXPECT_EQ(list->currentPageNumber(), 1);
    EXPECT_EQ(shownRows(), users(1, 6));

    list->turnRightButton()->performClick();
    EXPECT_EQ(list->currentPageNumber(), 2);
    EXPECT_EQ(pageButtons(), "up_turn_icon / down_turn_icon");
    EXPECT_EQ(shownRows(), users(7, 12));
    list->turnRightButton()->performClick();
    list->turnRightButton()->performClick();
    EXPECT_EQ(list->currentPageNumber(), 4);
    EXPECT_EQ(pageButtons(), "up_turn_icon / down_turn_nor_icon (inert)");
    // At page 4 of 4 another down click stays put; that page shows users 15 to 20.
    list->turnRightButton()->performClick();
    EXPECT_EQ(list->currentPageNumber(), 4);
    EXPECT_EQ(shownRows(), users(15, 20));
    EXPECT_EQ(list->onlineUserLabel()->text(), "Online: 20") << "the count is everybody's, not the page's";
}

TEST_F(ShareListWindowTest, ALaterShareFindsNoTileOfTheEarlierLessonInTheColumn)
{
    goOnline(3);
    layout();
    // The room left the lesson and joined another; the column was kept.
    auto newcomer = startAnotherLesson();
    layout();
    // Only the new lesson's tile remains under the tile area.
    EXPECT_EQ(list->videoCanvasView()->subviews(), (std::vector<std::shared_ptr<View>> { newcomer }));
}

// The column as the sharer sees it, written where PROJECT_PNG_DIR points
// (else to a temporary folder): eight users on a 900-point screen, page 1.
TEST_F(ShareListWindowTest, RendersTheColumnWithItsHeaderTilesAndPageButtons)
{
    // Eight users on a 900 screen make two pages of six, so the window is at its 878 maximum.
    goOnline(8);
    const char* names[] = { "Teacher Wu", "Ann", "Bo", "Chen", "Dana", "Eli", "Fay", "Gus" };
    for (int index = 0; index < 8; ++index)
        tile(userAt(index))->nameLabel()->setText(std::string(names[index]));
    list->resetShowOriginOnScreen();
    layout();
    list->orderFront();
    const char* folder = std::getenv("PROJECT_PNG_DIR");
    auto path = (folder ? std::filesystem::path(folder) : tempDir()) / "small-class-share-list.png";
    ASSERT_TRUE(renderWindowToPng(*list, path, 1));
    auto picture = Image::fromFile(path);
    ASSERT_TRUE(picture);
    // Rendered at scale 1, the picture has the window's 210-by-878 size.
    EXPECT_EQ(picture->size(), (Size { 210, 878 }));
    // The header's dark grey right of the mode buttons.
    EXPECT_EQ(picture->pixelAt(80, 10), 0xFF262626u);
}

} // namespace
