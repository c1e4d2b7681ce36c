#include "rooms/common/FourThreeGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(FourThreeGridTest, FindsTheColumnsAndCellsForTheArea)
{
    struct Case {
        double width, height;
        std::int64_t count, columns, rows;
        double cellWidth, cellHeight, x0, y0;
    } cases[] = {
        // Four users in a 1080 by 700 window less its margins: two by two,
        // bound by the height and centred across.
        { 1080, 594, 4, 2, 2, 396, 297, 144, 0 },
        // One user: one cell as high as the area.
        { 1080, 594, 1, 1, 1, 792, 594, 144, 0 },
        // A wide, low area: all in one row.
        { 1600, 300, 3, 3, 1, 400, 300, 200, 0 },
        // A square area: bound by the width and centred down.
        { 1000, 1000, 4, 2, 2, 500, 375, 0, 125 },
        // Three in a tall area: bound by the width.
        { 400, 900, 3, 1, 3, 400, 300, 0, 0 },
    };
    for (const auto& c : cases) {
        auto grid = FourThreeGrid::search(c.width, c.height, c.count);
        EXPECT_EQ(grid.columns, c.columns) << c.count;
        EXPECT_EQ(grid.rows, c.rows) << c.count;
        EXPECT_DOUBLE_EQ(grid.cellWidth, c.cellWidth) << c.count;
        EXPECT_DOUBLE_EQ(grid.cellHeight, c.cellHeight) << c.count;
        EXPECT_DOUBLE_EQ(grid.x0, c.x0) << c.count;
        EXPECT_DOUBLE_EQ(grid.y0, c.y0) << c.count;
    }
}

TEST(FourThreeGridTest, CellsGoRowByRowAndNoUsersGiveNoCells)
{
    auto grid = FourThreeGrid::search(1080, 594, 4);
    EXPECT_EQ(grid.cellFrame(0), (platform::Rect { 144, 0, 396, 297 }));
    EXPECT_EQ(grid.cellFrame(1), (platform::Rect { 540, 0, 396, 297 }));
    EXPECT_EQ(grid.cellFrame(2), (platform::Rect { 144, 297, 396, 297 }));

    auto empty = FourThreeGrid::search(1080, 594, 0);
    EXPECT_EQ(empty.columns, 1);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.cellWidth, 0);

    // No window yet: the margins make the height negative; the cells are
    // empty rather than of negative size.
    auto none = FourThreeGrid::search(0, -106, 3);
    EXPECT_EQ(none.cellFrame(2), (platform::Rect { 0, 0, 0, 0 }));
}

} // namespace
