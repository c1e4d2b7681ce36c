#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>

// Equal 4:3 cells for every tile in an area: the fewest rows whose cells,
// one row more, would still be no taller than a 4:3 cell of the row's
// width; the cells then as large as the area allows, centred across when
// the height binds and down when the width does.
struct FourThreeGrid {
    std::int64_t columns { 1 };
    std::int64_t rows { 0 };
    double cellWidth { 0 };
    double cellHeight { 0 };
    // The margins that centre the cells.
    double x0 { 0 };
    double y0 { 0 };

    static FourThreeGrid search(double width, double height, std::int64_t count);

    // Cell `index` (row by row from the top left), from the area's top left.
    platform::Rect cellFrame(std::int64_t index) const;
};
