/*
 * Tests the small-class user strip, a view that pages the online users' video tiles behind
 * previous and next arrows. The fixture fills a 1080×120 window with the strip and feeds the room
 * the width and per-page count the window controller would. Each test brings users online, may set
 * a page, and calls relayout. It then compares the room's paging numbers, the shown tiles, the
 * arrows and the posted notifications. shownTiles and arrows reduce the view tree to values that
 * compare in one line.
 */
#include "rooms/classroom/YBCustomButton.h"
#include "rooms/common/YBUserAreaViewDelegate.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "tests/rooms/small_class/SmallClassFixture.h"

#include <map>

using namespace platform;

namespace {

using Ids = std::vector<std::string>;


class TileStripTest : public SmallClassFixture {
protected:
    void SetUp() override
    {
        SmallClassFixture::SetUp();
        window = makeWindow({ 0, 0, 1080, 120 });
        strip = create<YBUserAreaView>();
        window->contentView()->addSubview(strip);
        // The strip is pinned to every edge of the content view, so its frame and the window's
        // content frame are the same 1080×120 rectangle.
        strip->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window->contentView()); });
        // With 1080 the room starts at 1080 / 204 = 5 tiles per page, before any relayout.
        setWindowWidth(1080);
    }

    // What the window controller does on a resize.
    void setWindowWidth(int width)
    {
        room()->setMaxDisplayWidth(width);
        // Integer division by the 204-point slot: 1080 gives 5, 300 gives 1, and 100 gives 0.
        room()->setMaxDisplayCount(width / 204);
    }

    // Removes a departed user the way the room does: from the online list, from the view tree and
    // from the stream dictionary. userId must be in the online list for the find to land on it.
    void leave(const std::string& userId)
    {
        auto& users = room()->onlineUsers();
        users.erase(std::find(users.begin(), users.end(), userId));
        if (auto tile = room()->userStreamDic()[userId])
            tile->removeFromSuperview();
        room()->userStreamDic().erase(userId);
    }

    void relayout()
    {
        // The strip computes paging and places tiles first. Only the window's layout pass then
        // resolves constraints, so frames are read after both.
        strip->updateUserAreaViewLayout();
        window->layoutIfNeeded();
    }

    // The tiles seen in the strip, left to right: in each slot the topmost
    // shown tile (the local user's tile stays shown off the page, under the
    // page's tile in its old slot, or at no size when it never had one).
    Ids shownTiles()
    {
        // Keyed by x, the map sorts tiles left to right. Subviews run back to front, so a later,
        // topmost tile at the same x overwrites an earlier one. Hidden and zero-width tiles are
        // skipped.
        std::map<double, std::string> seen;
        for (const auto& view : strip->videoStreamView()->subviews())
            if (!view->isHidden() && view->frame().width() > 0)
                seen[view->frame().x()] = *std::dynamic_pointer_cast<YBUserVideoStream>(view)->userID();
        Ids ids;
        for (const auto& [x, id] : seen)
            ids.push_back(id);
        return ids;
    }
    std::string arrows() const
    {
        // One character per arrow, "-" when hidden. For example "<-" means only the previous arrow
        // shows.
        return std::string(strip->previousButton()->isHidden() ? "-" : "<") + (strip->nextButton()->isHidden() ? "-" : ">");
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<YBUserAreaView> strip;
};

TEST_F(TileStripTest, ANewStripIsAGreyRowWithHiddenArrowsAndAnEmptyContainer)
{
    // Before any relayout the container is centred at 540 with zero width. The arrows are 32 wide
    // and 20 points in from each side: 1080 − 20 − 32 = 1028.
    window->layoutIfNeeded();
    EXPECT_FALSE(strip->isFlipped());
    EXPECT_EQ(strip->layer().backgroundColor(), Color::grey(34.0 / 255));
    EXPECT_EQ(arrows(), "--");
    EXPECT_EQ(strip->videoStreamView()->frame(), (Rect { 540, 0, 0, 120 }));
    EXPECT_EQ(strip->previousButton()->frame(), (Rect { 20, 0, 32, 120 }));
    EXPECT_EQ(strip->nextButton()->frame(), (Rect { 1028, 0, 32, 120 }));
    EXPECT_EQ(strip->previousButton()->image()->name(), "left_page_arrow");
    EXPECT_EQ(strip->nextButton()->image()->name(), "right_page_arrow");
    EXPECT_EQ(strip->subviews().front(), strip->videoStreamView()) << "the arrows must lie above the tiles";
}

// Six users at 4 per page give 2 pages. Page 2 shows users 3–6, so the last page is filled back to
// a full page rather than showing 5–6 alone. One user keeps 5 per page with 0 pages. The 816-point
// container is 4 × 204, centred on 540.
TEST_F(TileStripTest, PagesFor1And6And20UsersOnA1080PointWindow)
{
    struct Case {
        int online;
        std::int64_t page;
        std::int64_t perPage, pages;
        double containerWidth;
        const char* arrows;
        Ids shown;
    } cases[] = {
        { 1, 1, 5, 0, 204, "--", users(1, 1) },
        { 6, 1, 4, 2, 816, "->", users(1, 4) },
        { 6, 2, 4, 2, 816, "<-", users(3, 6) },
        { 20, 1, 4, 5, 816, "->", users(1, 4) },
        { 20, 3, 4, 5, 816, "<>", users(9, 12) },
        { 20, 5, 4, 5, 816, "<-", users(17, 20) },
    };
    for (const auto& c : cases) {
        goOnline(c.online);
        room()->setCurrentPageNumber(c.page);
        relayout();
        const auto label = std::to_string(c.online) + " users, page " + std::to_string(c.page);
        EXPECT_EQ(room()->maxDisplayCount(), c.perPage) << label;
        EXPECT_EQ(room()->totalPageNumber(), c.pages) << label;
        EXPECT_EQ(room()->currentPageNumber(), c.page) << label;
        EXPECT_EQ(strip->videoStreamView()->frame().width(), c.containerWidth) << label;
        EXPECT_DOUBLE_EQ(strip->videoStreamView()->frame().midX(), 540) << label;
        EXPECT_EQ(arrows(), c.arrows) << label;
        EXPECT_EQ(shownTiles(), c.shown) << label;
    }
}

TEST_F(TileStripTest, TilesStandInTheirSlotsWithTheirBarInTheVideoLayout)
{
    goOnline(3);
    relayout();
    for (int slot = 0; slot < 3; ++slot) {
        auto placed = tile(userAt(slot));
        // Each 204-point slot holds a 200×112 tile with 2 points of margin on each side and 4
        // above and below: slot 1 starts at 206.
        EXPECT_EQ(placed->frame(), (Rect { 204.0 * slot + 2, 4, 200, 112 })) << slot;
        EXPECT_EQ(placed->bottomView()->frame().height(), 24) << "not the video layout";
    }
    // Three slots give 612 points, centred: 540 − 306 = 234.
    EXPECT_EQ(strip->videoStreamView()->frame(), (Rect { 234, 0, 612, 120 }));
}

TEST_F(TileStripTest, PagingARemoteTileOutStopsItsVideoAndBackResumesIt)
{
    goOnline(6);
    relayout();
    // Remote tiles of the first page become displayed: their video is received.
    EXPECT_EQ(takePosted(),
        (Ids { "User_Big_Status userID=1001", "User_Stream_Shutup_TurnPage_Key status=0 userID=1002",
            "User_Stream_Shutup_TurnPage_Key status=0 userID=1003",
            "User_Stream_Shutup_TurnPage_Key status=0 userID=1004" }));

    ui().click(*strip->nextButton());
    window->layoutIfNeeded();
    EXPECT_EQ(shownTiles(), users(3, 6));
    // Turning to page 2 posts big status for 1003 and 1004, which stay shown, and status 0 for the
    // newly shown 1005 and 1006. Status 1 goes to 1002, which left the page.
    EXPECT_EQ(takePosted(),
        (Ids { "User_Big_Status userID=1003", "User_Big_Status userID=1004",
            "User_Stream_Shutup_TurnPage_Key status=0 userID=1005",
            "User_Stream_Shutup_TurnPage_Key status=0 userID=1006",
            "User_Stream_Shutup_TurnPage_Key status=1 userID=1002" }));
    EXPECT_TRUE(tile("1002")->isHidden());
    EXPECT_EQ(tile("1002")->videoStatusType(), 1);
    // The local user's tile is never marked not displayed by paging.
    EXPECT_FALSE(tile("1001")->isHidden() && tile("1001")->displayStatus());

    // With all remote video off, a tile paged back in stays off.
    room()->setRemoteVideoCloseAll(true);
    // No layoutIfNeeded follows the click, so the tiles are read from the frames the strip itself
    // set.
    ui().click(*strip->previousButton());
    EXPECT_EQ(shownTiles(), users(1, 4));
    EXPECT_FALSE(tile("1002")->displayStatus());
    EXPECT_EQ(tile("1002")->videoStatusType(), 1);
    EXPECT_EQ(tile("1003")->videoStatusType(), 1);
}

TEST_F(TileStripTest, TheBigParticipantKeepsItsTileAndStatusOffThePage)
{
    goOnline(6);
    // userAt(5) is 1006, which is off page 1 (users 1–4). Its tile stays shown but is not marked
    // displayed.
    strip->setUserBigID(userAt(5));
    relayout();
    takePosted();
    EXPECT_FALSE(tile("1006")->isHidden());
    EXPECT_FALSE(tile("1006")->displayStatus());
    room()->setCurrentPageNumber(1);
    relayout();
    EXPECT_EQ(takePosted().back(), "User_Big_Status userID=1006");
    EXPECT_FALSE(tile("1006")->isHidden());
}

TEST_F(TileStripTest, LeavingUsersMoveThePageBackAndFittingShowsEveryoneOnPageOne)
{
    goOnline(20);
    room()->setCurrentPageNumber(5);
    relayout();
    // Removing users 11–20 leaves 10, which gives 3 pages at 4 per page. Page 5 falls back to the
    // last page, 3, which is filled back to users 7–10.
    for (int index = 19; index >= 10; --index)
        leave(userAt(index));
    relayout();
    EXPECT_EQ(room()->totalPageNumber(), 3);
    EXPECT_EQ(room()->currentPageNumber(), 3);
    EXPECT_EQ(shownTiles(), users(7, 10));

    for (int index = 9; index >= 4; --index)
        leave(userAt(index));
    // Four users now fit on one page, so the page returns to 1 and both arrows hide.
    relayout();
    EXPECT_EQ(room()->currentPageNumber(), 1);
    EXPECT_EQ(arrows(), "--");
    EXPECT_EQ(shownTiles(), users(1, 4));
    EXPECT_EQ(strip->videoStreamView()->subviews().size(), 4u) << "tiles of users who left are still in the strip";
}

TEST_F(TileStripTest, ANarrowWindowStillPagesOneTileAtATime)
{
    goOnline(3);
    // 300 points give 1 tile per page, so 3 users make 3 pages.
    setWindowWidth(300);
    relayout();
    EXPECT_EQ(room()->maxDisplayCount(), 1);
    EXPECT_EQ(room()->totalPageNumber(), 3);
    EXPECT_EQ(shownTiles(), users(1, 1));
    ui().click(*strip->nextButton());
    EXPECT_EQ(shownTiles(), users(2, 2));
    EXPECT_EQ(arrows(), "<>");

    // Before the window has told its width, nothing moves.
    setWindowWidth(100);
    // A width of 100 gives 0 per page. Relayout then leaves the page and the shown tile as they
    // were.
    relayout();
    EXPECT_EQ(shownTiles(), users(2, 2));
    EXPECT_EQ(room()->maxDisplayCount(), 0);
}

TEST_F(TileStripTest, ALaterLessonFindsNoTileOfTheEarlierOneInTheStrip)
{
    goOnline(3);
    relayout();
    // The room leaves and comes back with other users; the strip is kept.
    auto newcomer = startAnotherLesson();
    relayout();
    EXPECT_EQ(strip->videoStreamView()->subviews(), (std::vector<std::shared_ptr<View>> { newcomer }));
}

TEST_F(TileStripTest, TheDelegateHearsOfAPageTurnBeforeThePageChanges)
{
    struct Recorder : YBUserAreaViewDelegate {
        std::vector<std::string> heard;
        void clickLeftButton(Object&) override { heard.push_back("left on page " + page()); }
        void clickRightButton(Object&) override { heard.push_back("right on page " + page()); }
        // The recorder reads the page at the moment it is called. "right on page 1" therefore
        // proves the delegate runs before the page number moves.
        static std::string page() { return std::to_string(ZRVideoOperationManager::shareManager()->currentPageNumber()); }
    };
    auto recorder = std::make_shared<Recorder>();
    strip->setDelegate(recorder);
    goOnline(6);
    relayout();
    ui().click(*strip->nextButton());
    ui().click(*strip->previousButton());
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "right on page 1", "left on page 2" }));
    EXPECT_EQ(room()->currentPageNumber(), 1);
}

} // namespace
