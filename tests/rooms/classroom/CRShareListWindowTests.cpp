/*
 * Tests the share-list column, a narrow window that shows a vertical page of user tiles taken from
 * CROperationManager's online users and tile map. goOnline fills that state, and open sets the
 * screen and mode and lays the column out for a user count. shownIds reads the visible order back
 * from the tile frames. The cases fix the column height, the number of users per page, paging with
 * full last pages, the mode buttons and their room notifications, the placeholder over the local
 * user's row, and where the column sits on screen.
 */
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/YBCustomButton.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseView.h"
#include "tests/rooms/classroom/TileFixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

using Ids = std::vector<std::string>;

class CRShareListWindowTest : public TileFixture {
protected:
    void TearDown() override
    {
        // Observers from the mode-button test are registered with `this` and must be removed
        // before the fixture is torn down.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        TileFixture::TearDown();
    }

    // `count` users online, the local user 1001 first, each with a tile.
    Ids goOnline(int count)
    {
        auto state = CROperationManager::shareManager();
        Ids ids;
        for (int i = 0; i < count; ++i) {
            // Position 0 is the local user "1001"; position i after it gets the id 2000 + i, so
            // 2001, 2002 and so on.
            std::string id = i == 0 ? "1001" : std::to_string(2000 + i);
            auto tile = platform::create<CRUserVideoStream>();
            tile->setUserID(id);
            tile->setIsOwner(i == 0);
            tile->infoView()->updateNameLabel("User " + id);
            tile->infoView()->setCurrentUserID(id);
            // The tile map and the online list are separate state, and the column needs both: the
            // list gives the order and the map gives the views.
            state->userStreamDic()[id] = tile;
            ids.push_back(id);
        }
        state->setOnlineUsers(ids);
        return ids;
    }
    std::shared_ptr<CRUserVideoStream> tile(const std::string& id)
    {
        return std::dynamic_pointer_cast<CRUserVideoStream>(CROperationManager::shareManager()->userStreamDic().at(id));
    }
    // The users whose tiles the column shows now, top to bottom.
    Ids shownIds()
    {
        // Layout runs first so frames reflect the latest page before they are read.
        column->layoutIfNeeded();
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& id : CROperationManager::shareManager()->onlineUsers()) {
            auto t = tile(id);
            // Only tiles placed in the video canvas and not hidden count. Sorting on negative maxY
            // puts the highest tile first, which is the top row.
            if (t->superview() == column->videoCanvasView() && !t->isHidden())
                rows.push_back({ -t->frame().maxY(), id });
        }
        std::sort(rows.begin(), rows.end());
        Ids ids;
        for (const auto& row : rows)
            ids.push_back(row.second);
        return ids;
    }
    void open(double screenHeight, bool listOnly, int count)
    {
        driver->setScreens({ { 0, 0, 1440, screenHeight } });
        column->setIsListStatus(listOnly);
        column->layoutForUserVideoStreamArea(count);
        column->resetShowOriginOnScreen();
    }
    // Uses 1-based positions in online order: position 1 is "1001" and position n > 1 is 2000 + n
    // - 1, matching goOnline. For example, range(5, 10) gives 2004 to 2009.
    Ids range(int from, int to)
    {
        Ids ids;
        for (int i = from; i <= to; ++i)
            ids.push_back(i == 1 ? "1001" : std::to_string(2000 + i - 1));
        return ids;
    }

    // The style mask 32771 is checked as given in the borderless-look test.
    std::shared_ptr<CRShareListWindow> column
        = CRShareListWindow::initWithContentRect({}, 32771, platform::BackingStore::Buffered, false);
};

TEST_F(CRShareListWindowTest, HeightsAndPagesFor1And5And30UsersOnLowAndHighScreens)
{
    struct Case {
        double screen;
        bool listOnly;
        int users;
        double height;
        std::int64_t pages;
        std::int64_t shownOnFirstPage;
    } cases[] = {
        { 900, false, 1, 193, 1, 1 },
        { 900, false, 5, 653, 1, 5 },
        { 900, false, 30, 878, 5, 6 },
        { 900, true, 1, 121, 1, 1 },
        { 900, true, 5, 293, 1, 5 },
        { 900, true, 30, 878, 2, 17 },
        { 1080, false, 1, 193, 1, 1 },
        { 1080, false, 5, 653, 1, 5 },
        { 1080, false, 30, 1058, 5, 7 },
        { 1080, true, 5, 293, 1, 5 },
        { 1080, true, 30, 1058, 2, 22 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + (c.listOnly ? " names " : " video ") + std::to_string(c.users));
        CROperationManager::shareManager()->userStreamDic().clear();
        // Each case starts with a fresh column and tile map so pages and frames left by the
        // previous case cannot leak in.
        column = CRShareListWindow::initWithContentRect({}, 32771, platform::BackingStore::Buffered, false);
        auto ids = goOnline(c.users);
        open(c.screen, c.listOnly, c.users);
        column->layoutIfNeeded();
        EXPECT_EQ(column->frame().size, (platform::Size { 210, c.height }));
        EXPECT_EQ(column->videoCanvasView()->frame().height(), c.height - 81);
        EXPECT_EQ(column->totalPageNumber(), c.pages);
        auto shown = shownIds();
        EXPECT_EQ(shown, Ids(ids.begin(), ids.begin() + c.shownOnFirstPage));
        if (c.pages > 1) {
            EXPECT_EQ(column->maxDisplayCount(), c.shownOnFirstPage);
        }
        // Row heights and pitch.
        auto rowHeight = c.listOnly ? 40.0 : 112.0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            auto frame = tile(shown[i])->frame();
            EXPECT_EQ(frame.size, (platform::Size { 200, rowHeight }));
            // The canvas height less a tile's maxY is its distance from the canvas top, so row i
            // must sit exactly i pitches of row height + 3 down.
            EXPECT_EQ(column->videoCanvasView()->frame().height() - frame.maxY(), (rowHeight + 3) * double(i));
        }
        // Users off the page: hidden, and their video not received.
        for (std::size_t i = shown.size(); i < ids.size(); ++i) {
            EXPECT_TRUE(tile(ids[i])->isHidden());
            // Tiles off the current page must have their remote video muted in the media engine,
            // not only be hidden.
            EXPECT_TRUE(media().engine()->state().mutedRemoteVideo.contains(std::stoull(ids[i])));
        }
        EXPECT_EQ(column->onlineUserLabel()->text(), platform::localizedFormat("ONLINE_COUNT", { std::to_string(c.users) }));
    }
}

TEST_F(CRShareListWindowTest, PagingShowsAFullLastPageAndTheButtonsFollowThePage)
{
    goOnline(10);
    open(900, false, 10);
    EXPECT_EQ(column->maxDisplayCount(), 6);
    // With 10 users and 6 per page there are 2 pages. The images whose names end in "nor" mark the
    // button that has no page to turn to.
    EXPECT_EQ(shownIds(), range(1, 6));
    EXPECT_EQ(column->turnLeftButton()->image()->name(), "up_turn_nor_icon");
    EXPECT_EQ(column->turnRightButton()->image()->name(), "down_turn_icon");
    // Turning back from page 1 leaves the page number unchanged.
    column->turnLeftButton()->performClick();
    EXPECT_EQ(column->currentPageNumber(), 1);

    column->turnRightButton()->performClick();
    EXPECT_EQ(column->currentPageNumber(), 2);
    // The last page is filled from the end, so page 2 shows positions 5–10 rather than 7–10 alone.
    EXPECT_EQ(shownIds(), range(5, 10));
    EXPECT_EQ(column->turnLeftButton()->image()->name(), "up_turn_icon");
    EXPECT_EQ(column->turnRightButton()->image()->name(), "down_turn_nor_icon");
    column->turnRightButton()->performClick();
    EXPECT_EQ(column->currentPageNumber(), 2);

    // Users leave while page 2 shows: everything fits again and all show.
    CROperationManager::shareManager()->setOnlineUsers(range(1, 4));
    column->layoutForUserVideoStreamArea(4);
    // Four rows fit without paging: 4 × 112 + 3 × 3 gaps + 81. Both turn buttons then ignore
    // clicks.
    EXPECT_EQ(column->frame().height(), 4 * 112 + 9 + 81);
    EXPECT_EQ(shownIds(), range(1, 4));
    EXPECT_TRUE(column->turnLeftButton()->ignoresClick());
    EXPECT_TRUE(column->turnRightButton()->ignoresClick());
}

TEST_F(CRShareListWindowTest, BeyondTheLastPageOnlyTheEarlierPageButtonTurns)
{
    goOnline(30);
    open(900, false, 30);
    column->setCurrentPageNumber(5);
    column->layoutForUserVideoStreamArea(30);
    auto shownBefore = shownIds();

    // Users leave while page 5 shows: four pages remain.
    CROperationManager::shareManager()->setOnlineUsers(range(1, 20));
    column->layoutForUserVideoStreamArea(20);
    // Twenty users at 6 per page need 4 pages, so the current page 5 no longer exists.
    EXPECT_EQ(column->totalPageNumber(), 4);
    // No page in view: the tiles stay as they were.
    for (const auto& id : shownBefore)
        EXPECT_FALSE(tile(id)->isHidden()) << id;
    EXPECT_EQ(column->turnLeftButton()->image()->name(), "up_turn_icon");
    EXPECT_FALSE(column->turnLeftButton()->ignoresClick());
    EXPECT_EQ(column->turnRightButton()->image()->name(), "down_turn_nor_icon");
    EXPECT_TRUE(column->turnRightButton()->ignoresClick());
    // Turning back from the missing page 5 lands on page 4, the full last page, positions 15–20.
    column->turnLeftButton()->performClick();
    EXPECT_EQ(column->currentPageNumber(), 4);
    EXPECT_EQ(shownIds(), range(15, 20));
}

TEST_F(CRShareListWindowTest, APageNeverHoldsFewerThanOneUser)
{
    // So many users that their gaps alone exceed the column: one per page.
    goOnline(300);
    open(900, true, 300);
    EXPECT_EQ(column->maxDisplayCount(), 1);
    EXPECT_EQ(column->totalPageNumber(), 300);
    // arraySort holds the pages as lists of users; here each has exactly one.
    for (const auto& page : column->arraySort())
        EXPECT_EQ(page.size(), 1u);
    EXPECT_EQ(shownIds(), range(1, 1));
    column->setCurrentPageNumber(300);
    column->layoutForUserVideoStreamArea(300);
    EXPECT_EQ(shownIds(), range(300, 300));
    EXPECT_TRUE(column->turnRightButton()->ignoresClick());
}

TEST_F(CRShareListWindowTest, ModeButtonsAskTheRoomBeforeTheColumnChangesAndIgnoreTheModeInForce)
{
    goOnline(3);
    open(900, false, 3);
    struct Heard {
        std::string name;
        double height;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    for (const char* name : { RoomNotificationNames::RemoteVideoMute, RoomNotificationNames::RemoteVideoNoMute })
        platform::NotificationCenter::defaultCenter().addObserver(this, name,
            [&](const platform::Notification& n) { heard.push_back({ n.name, column->frame().height() }); });

    // The left button selects video mode, which is already in force, so the click posts nothing.
    column->leftButton()->performClick();
    EXPECT_TRUE(heard.empty());
    column->rightButton()->performClick();
    EXPECT_TRUE(column->isListStatus());
    // The list height is 3 × 40 + 2 × 3 + 81 = 207.
    EXPECT_EQ(column->frame().height(), 3 * 40 + 6 + 81);
    EXPECT_EQ(column->rightButton()->image()->name(), "share_min_sel_icon");
    EXPECT_EQ(column->leftButton()->image()->name(), "share_small_nor_icon");
    column->rightButton()->performClick();
    // Clicking the mode in force (list) is ignored; the left click switches back to video.
    column->leftButton()->performClick();
    EXPECT_FALSE(column->isListStatus());
    // Each notification is heard while the column still has the height of the old mode: video 423
    // when asking for the remote video mute, and list 207 when asking to lift it.
    EXPECT_EQ(heard,
        (std::vector<Heard> { { RoomNotificationNames::RemoteVideoMute, 3 * 112 + 6 + 81 },
            { RoomNotificationNames::RemoteVideoNoMute, 3 * 40 + 6 + 81 } }));
}

TEST_F(CRShareListWindowTest, TheOwnRowIsCoveredByThePlaceholder)
{
    goOnline(3);
    auto own = tile("1001");
    own->setIsMuteVideo(true);
    open(900, false, 3);
    auto placeholder = column->placeholderView();
    // The placeholder is placed inside the local user's tile and copies its name and user id.
    EXPECT_EQ(placeholder->superview(), own);
    EXPECT_FALSE(placeholder->lecturerImageView()->isHidden());
    EXPECT_EQ(placeholder->infoView()->nameLabel()->text(), "User 1001");
    EXPECT_EQ(placeholder->infoView()->currentUserID(), "1001");
    column->layoutIfNeeded();
    EXPECT_EQ(placeholder->frame(), own->bounds());

    column->rightButton()->performClick();
    column->layoutIfNeeded();
    // In list mode the placeholder hides its lecturer picture and takes the row size of 200 × 40,
    // while the tile's own stream view is hidden.
    EXPECT_TRUE(placeholder->lecturerImageView()->isHidden());
    EXPECT_EQ(placeholder->frame().size, (platform::Size { 200, 40 }));
    EXPECT_TRUE(own->streamView()->isHidden());

    // The render goes to SAMPLE_PNG_DIR when it is set, else to the fixture's temporary directory.
    const char* dir = std::getenv("SAMPLE_PNG_DIR");
    column->orderFront();
    ASSERT_TRUE(platform::renderWindowToPng(
        *column, (dir ? std::filesystem::path(dir) : tempDir()) / "share-column-names.png", 1));
}

TEST_F(CRShareListWindowTest, ABorderlessLookingColumnAtTheRightEdgeUnderTheMenuBar)
{
    EXPECT_EQ(column->styleMask(), 32771u);
    EXPECT_FALSE(column->hasShadow());
    EXPECT_TRUE(column->isMovableByWindowBackground());
    EXPECT_EQ(column->contentView()->layerIfAny()->backgroundColor(), platform::Color::grey(153.0 / 255));
    EXPECT_EQ(column->currentPageNumber(), 1);
    EXPECT_FALSE(column->isListStatus());
    EXPECT_TRUE(column->leftButton()->ignoresClick());
    EXPECT_FALSE(column->rightButton()->ignoresClick());

    goOnline(2);
    open(900, false, 2);
    // The origin is the screen width less the column width (1440 − 210 = 1230), at the screen's
    // top y of 900. The frame shown then tops out at 878.
    EXPECT_EQ(column->p(), (platform::Point { 1230, 900 }));
    column->orderFront();
    EXPECT_EQ(column->frame().minX(), 1230);
    EXPECT_EQ(column->frame().maxY(), 878);

    // With no screens the origin falls back to (−210, 0).
    driver->setScreens({});
    column->resetShowOriginOnScreen();
    EXPECT_EQ(column->p(), (platform::Point { -210, 0 }));
}

} // namespace
