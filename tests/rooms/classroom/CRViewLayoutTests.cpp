#include "tests/rooms/classroom/CRViewFixture.h"

#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/YBCustomButton.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using Ids = std::vector<std::string>;

class CRViewLayoutTest : public CRViewFixture {
protected:
    // The users whose tiles show in the strip, left to right, with the
    // placeholder standing for the lecturer.
    Ids stripOrder(const std::string& lecturerOnPage = "")
    {
        std::vector<std::pair<double, std::string>> placed;
        for (const auto& [user, view] : state->userStreamDic()) {
            auto frame = shown(view);
            if (frame && frame->height() == CRView::TileHeight)
                placed.emplace_back(frame->x(), user);
        }
        // The placeholder stands in the strip only while the lecturer's slot is on the page.
        if (auto frame = shown(area->placeHolderView()); frame && contains(state->onlineUsers(), lecturerOnPage))
            placed.emplace_back(frame->x(), "lecturer");
        std::sort(placed.begin(), placed.end());
        Ids order;
        for (const auto& entry : placed)
            order.push_back(entry.second);
        return order;
    }
    static bool contains(const Ids& ids, const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
    bool leftArrow() { return !area->leftTureButton()->isHiddenOrHasHiddenAncestor(); }
    bool rightArrow() { return !area->rightTureButton()->isHiddenOrHasHiddenAncestor(); }
};

TEST_F(CRViewLayoutTest, OneUserFillsTheAreaWithoutStripOrPlaceholder)
{
    makeArea(3);
    goOnline({ "2" }, "1");
    layOut();
    EXPECT_EQ(shown(tile("2")), (Rect { 0, 0, 1080, 680 }));
    EXPECT_TRUE(tile("2")->isLecturer());
    EXPECT_FALSE(shown(area->placeHolderView()));
    EXPECT_FALSE(shown(area->topView()));
    EXPECT_FALSE(leftArrow() || rightArrow());
}

TEST_F(CRViewLayoutTest, ThreeUsersFitCentredWithTheLecturerBigUnderTheStrip)
{
    makeArea(3);
    goOnline({ "1", "2", "3" }, "1");
    layOut();
    // 3 × 204 = 612 wide, centred in 1080: slots from 234, each tile 2 in.
    EXPECT_EQ(shown(area->placeHolderView()), (Rect { 236, 4, 200, 112 }));
    EXPECT_EQ(shown(tile("2")), (Rect { 440, 4, 200, 112 }));
    EXPECT_EQ(shown(tile("3")), (Rect { 644, 4, 200, 112 }));
    EXPECT_EQ(shown(tile("1")), (Rect { 0, 120, 1080, 560 }));
    EXPECT_TRUE(tile("1")->isLecturer());
    EXPECT_FALSE(tile("2")->isLecturer());
    EXPECT_TRUE(shown(area->topView()));
    EXPECT_FALSE(leftArrow() || rightArrow());
    EXPECT_EQ(area->placeHolderView()->infoView()->currentUserID(), "1");

    // A participant's changed details leave the layout as it is.
    area->updateUserInfo();
    layOut();
    EXPECT_EQ(shown(tile("2")), (Rect { 440, 4, 200, 112 }));
    EXPECT_EQ(shown(tile("1")), (Rect { 0, 120, 1080, 560 }));
}

TEST_F(CRViewLayoutTest, EightUsersPageFourAtATimeAndTheArrowsTurnThePages)
{
    makeArea(8);
    goOnline({ "1", "2", "3", "4", "5", "6", "7", "8" }, "1");
    layOut();
    // 144 + 5 × 204 = 1164 is 84 too wide: one slot fewer.
    EXPECT_EQ(state->maxDisplayCount(), 4);
    EXPECT_EQ(state->totalPageNumber(), 2);
    EXPECT_EQ(stripOrder("1"), (Ids { "lecturer", "2", "3", "4" }));
    EXPECT_EQ(shown(area->placeHolderView())->x(), (1080 - 816) / 2 + 2);
    EXPECT_FALSE(leftArrow());
    EXPECT_TRUE(rightArrow());
    EXPECT_FALSE(tile("5")->isVisible());

    area->rightTureButton()->performClick();
    driver->settle();
    EXPECT_EQ(state->currentPageNumber(), 2);
    EXPECT_TRUE(leftArrow());
    EXPECT_FALSE(rightArrow());
    // The lecturer is off this page: still big, his slot where it was.
    EXPECT_EQ(shown(tile("1")), (Rect { 0, 120, 1080, 560 }));
    for (const char* user : { "5", "6", "7", "8" })
        EXPECT_TRUE(shown(tile(user))) << user;
    EXPECT_FALSE(tile("2")->isVisible());

    area->leftTureButton()->performClick();
    driver->settle();
    EXPECT_EQ(state->currentPageNumber(), 1);
    EXPECT_TRUE(tile("2")->isVisible());
}

TEST_F(CRViewLayoutTest, TheLastPageIsAlwaysFullAndAPageBeyondTheEndFallsBackToIt)
{
    makeArea(7, { 100, 100, 800, 702 });
    goOnline({ "1", "2", "3", "4", "5", "6", "7" }, "1");
    state->setMaxDisplayCount(3);
    state->setCurrentPageNumber(3);
    layOut();
    EXPECT_EQ(state->maxDisplayCount(), 3) << "756 fits in 800";
    EXPECT_EQ(state->totalPageNumber(), 3);
    EXPECT_EQ(stripOrder(), (Ids { "5", "6", "7" }));

    // Two users leave: two pages now, and page 3 is no more.
    goOnline({ "1", "2", "3", "4", "5" }, "1");
    tile("6")->setHidden(true);
    tile("7")->setHidden(true);
    layOut();
    EXPECT_EQ(state->currentPageNumber(), 2);
    EXPECT_EQ(stripOrder(), (Ids { "3", "4", "5" }));
}

TEST_F(CRViewLayoutTest, PageSizeShrinksByTheSlotsTheArrowsTake)
{
    struct Case {
        double width;
        std::int64_t count, expected;
    } cases[] = {
        { 1080, 5, 4 }, // 84 too wide
        { 1164, 5, 5 }, // fits exactly
        { 800, 10, 2 }, // 1384 too wide: 10 - (6.78 + 1)
        { 300, 1, 0 }, // not even one slot beside the arrows
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRView::reducedPageSize(c.width, c.count), c.expected) << c.width << " " << c.count;

    // With no slot beside the arrows the strip still shows one tile a page.
    makeArea(3, { 100, 100, 300, 702 });
    goOnline({ "1", "2", "3" }, "1");
    state->setMaxDisplayCount(1);
    layOut();
    EXPECT_EQ(state->totalPageNumber(), 3);
    EXPECT_EQ(stripOrder("1").size(), 1u);
}

TEST_F(CRViewLayoutTest, ShowAllPutsEveryUserInFourThreeCellsBetweenTheMargins)
{
    makeArea(4, { 100, 100, 1080, 700 });
    state->setYbType(2);
    area->updateRootViewLayout();
    goOnline({ "1", "2", "3", "4" }, "1");
    layOut();
    // 700 - 22 - 56 - 28 = 594 high: two rows of two 396 by 297 cells, 144 in.
    // Below the 28-point top margin.
    EXPECT_EQ(shown(tile("1")), (Rect { 144, 28, 396, 297 }));
    EXPECT_EQ(shown(tile("2")), (Rect { 540, 28, 396, 297 }));
    EXPECT_EQ(shown(tile("3")), (Rect { 144, 325, 396, 297 }));
    EXPECT_EQ(shown(tile("4")), (Rect { 540, 325, 396, 297 }));
    EXPECT_EQ(shown(area->rootView()), (Rect { 0, 28, 1080, 594 }));
    EXPECT_FALSE(shown(area->placeHolderView()));
    EXPECT_FALSE(tile("1")->isLecturer());
}

TEST_F(CRViewLayoutTest, ShowAllWithNobodyOnlineDrawsNothing)
{
    makeArea(2, { 100, 100, 1080, 700 });
    state->setYbType(2);
    goOnline({}, "1");
    layOut();
    EXPECT_FALSE(shown(area->placeHolderView()));
    EXPECT_FALSE(shown(tile("2")));
    // And with no window at all the area is simply empty.
    auto loose = CRView::initWithFrame({ 0, 0, 100, 100 }, listener);
    loose->updateUserStreamShowAllLayout();
}

TEST_F(CRViewLayoutTest, ALecturerWhoIsNoLongerOnlineIsNotBroughtBackBig)
{
    makeArea(4);
    goOnline({ "1", "2", "3" }, "4");
    layOut();
    EXPECT_FALSE(shown(tile("4")));
    EXPECT_FALSE(tile("4")->isLecturer());
}

TEST_F(CRViewLayoutTest, DuringARemoteShareEveryPlacementShowsOnlyTheSharer)
{
    makeArea(3);
    goOnline({ "1", "2", "3" }, "1");
    state->setClassStatusType(2);
    QVAccount::saveShareUserID(std::string("3"));
    layOut();
    EXPECT_EQ(shown(tile("3")), (Rect { 0, 0, 1080, 680 }));
    EXPECT_FALSE(shown(area->placeHolderView()));
    EXPECT_FALSE(shown(area->topView()));
}

} // namespace
