/*
 * Lays out `count` cells in a 4:3 shape. search takes the fewest rows for which the height over
 * rows plus one is at most the 4:3 height of a column's width. It then derives the rows back from
 * the columns, fits the cells to the height or the width, and centres them on the other axis. For
 * example, 800×600 with 4 cells: one row fails (300 > 150) and two pass (200 ≤ 300), giving 2×2
 * cells of 400×300 at x0 0.
 */
#include "rooms/common/FourThreeGrid.h"

#include <algorithm>

FourThreeGrid FourThreeGrid::search(double width, double height, std::int64_t count)
{
    // An area not laid out yet (a view without a window) has no room rather
    // than a negative one.
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    FourThreeGrid grid;
    for (std::int64_t rows = 1; rows <= count; ++rows) {
        auto columns = (count + rows - 1) / rows;
        if (height / static_cast<double>(rows + 1) <= width / static_cast<double>(columns) * 3 / 4) {
            grid.columns = columns;
            break;
        }
    }
    grid.rows = count > 0 ? (count + grid.columns - 1) / grid.columns : 0;
    if (grid.rows == 0)
        return grid;
    const auto columns = static_cast<double>(grid.columns);
    const auto rows = static_cast<double>(grid.rows);
    const auto rowHeight = height / rows;
    if (width / columns >= rowHeight * 4 / 3) {
        grid.cellHeight = rowHeight;
        grid.cellWidth = rowHeight * 4 / 3;
        grid.x0 = (width - columns * grid.cellWidth) / 2;
    } else {
        grid.cellWidth = width / columns;
        grid.cellHeight = grid.cellWidth * 3 / 4;
        grid.y0 = (height - rows * grid.cellHeight) / 2;
    }
    return grid;
}

platform::Rect FourThreeGrid::cellFrame(std::int64_t index) const
{
    const auto column = static_cast<double>(index % columns);
    // Cells are numbered row by row: index 3 in two columns is column 1, row 1.
    const auto row = static_cast<double>(index / columns);
    return { x0 + column * cellWidth, y0 + row * cellHeight, cellWidth, cellHeight };
}
