/*
 * Pins the paging rules of StripPager: how many tiles fit on a page, how ids split into pages,
 * which ids the strip shows for a page number, and how a page number is classed. Page sizes of
 * zero or less always act as one, and empty input gives empty output.
 */
#include "rooms/common/StripPager.h"

#include <gtest/gtest.h>

namespace {

using Ids = StripPager::Ids;
using Position = StripPager::PagePosition;

// Ids "1" through `count`, in order, so expected pages read as plain number runs.
Ids users(int count)
{
    Ids ids;
    for (int i = 1; i <= count; ++i)
        ids.push_back(std::to_string(i));
    return ids;
}

TEST(StripPagerTest, APageHoldsTheWholeTilesThatFitAndNeverFewerThanOne)
{
    struct Case {
        double space, gaps, extent;
        std::int64_t expected;
    } cases[] = {
        { 797, 27, 112, 6 }, // ten video rows on a 900-high screen
        { 797, 21, 112, 6 },
        { 112, 0, 112, 1 },
        { 111.9, 0, 112, 1 }, // not one whole row: still one
        { 797, 900, 112, 1 }, // the gaps of many users exceed the room
        { -22, 0, 40, 1 }, // no screen at all
        { 500, 0, 0, 1 }, // nonsense extent
    };
    // The expectations match whole tiles of the space left after the gaps, with a minimum of one:
    // (797 - 27) / 112 = 6.875 gives 6, while 111.9 / 112 still gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(StripPager::pageSize(c.space, c.gaps, c.extent), c.expected) << c.space << " " << c.gaps;
}

TEST(StripPagerTest, PagesAndTheLastIdsKeepAtLeastOneUserPerPage)
{
    // Ten users at six per page split into 1–6 and then 7–10. A size of 0 or -4 gives one user per
    // page, so three users make three pages.
    EXPECT_EQ(StripPager::pages(users(10), 6), (std::vector<Ids> { users(6), { "7", "8", "9", "10" } }));
    EXPECT_EQ(StripPager::pages(users(3), 0).size(), 3u);
    EXPECT_EQ(StripPager::pages(users(3), -4).size(), 3u);
    EXPECT_TRUE(StripPager::pages({}, 5).empty());

    // The last six of ten are "5" to "10"; asking for more than exist returns all of them; a size
    // of zero or less keeps only the final id.
    EXPECT_EQ(StripPager::lastIds(users(10), 6), (Ids { "5", "6", "7", "8", "9", "10" }));
    EXPECT_EQ(StripPager::lastIds(users(3), 6), users(3));
    EXPECT_EQ(StripPager::lastIds(users(3), 0), (Ids { "3" }));
    EXPECT_EQ(StripPager::lastIds(users(3), -2), (Ids { "3" }));
    EXPECT_TRUE(StripPager::lastIds({}, 2).empty());
}

TEST(StripPagerTest, ThePageInViewIsFullOnTheLastPageAndNothingOutsideThePages)
{
    auto all = users(10);
    auto pages = StripPager::pages(all, 6);
    EXPECT_EQ(StripPager::pageInView(all, pages, 6, 1, 2), users(6));
    // Page 2 of 2 is filled back to six as "5"–"10" rather than the short page "7"–"10"; page 3
    // and page 0 lie outside the pages.
    EXPECT_EQ(StripPager::pageInView(all, pages, 6, 2, 2), (Ids { "5", "6", "7", "8", "9", "10" }));
    EXPECT_EQ(StripPager::pageInView(all, pages, 6, 3, 2), std::nullopt);
    EXPECT_EQ(StripPager::pageInView(all, pages, 6, 0, 2), std::nullopt);
    // One page: everybody, whatever the page number and old pages say.
    EXPECT_EQ(StripPager::pageInView(all, pages, 6, 2, 1), all);

    auto seven = users(7);
    // Seven users at three per page split into 1–3, 4–6 and 7; the middle page is returned as it
    // is, and the last is filled back to "5", "6", "7".
    EXPECT_EQ(StripPager::pageInView(seven, StripPager::pages(seven, 3), 3, 2, 3), (Ids { "4", "5", "6" }));
    EXPECT_EQ(StripPager::pageInView(seven, StripPager::pages(seven, 3), 3, 3, 3), (Ids { "5", "6", "7" }));
}

TEST(StripPagerTest, PositionsOfAPageNumber)
{
    // A page count of one or less is always Only, even for page 3; page numbers above the count or
    // below 1 are Outside.
    EXPECT_EQ(StripPager::position(1, 1), Position::Only);
    EXPECT_EQ(StripPager::position(3, 0), Position::Only);
    EXPECT_EQ(StripPager::position(1, 3), Position::First);
    EXPECT_EQ(StripPager::position(2, 3), Position::Middle);
    EXPECT_EQ(StripPager::position(3, 3), Position::Last);
    EXPECT_EQ(StripPager::position(4, 3), Position::Outside);
    EXPECT_EQ(StripPager::position(0, 3), Position::Outside);
}

} // namespace
