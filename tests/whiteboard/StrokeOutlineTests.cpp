#include "whiteboard/Brush/StrokeOutline.h"

#include <gtest/gtest.h>

namespace {

using platform::Point;

StrokeOutline stroked(double width, std::vector<Point> points)
{
    StrokeOutline outline(width);
    outline.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        outline.addLineTo(points[i]);
    outline.replaceByStrokedOutline();
    return outline;
}

TEST(StrokeOutlineTest, ATapLeavesAStrokedDiagonalWithButtEnds)
{
    // A click at (100, 50) with a brush size of 10 adds a line to (110, 60).
    auto tap = stroked(10, { { 100, 50 }, { 110, 60 } });
    struct Case {
        Point point;
        bool inside;
    };
    const Case cases[] = {
        { { 105, 55 }, true },  // on the diagonal
        { { 101, 49 }, true },  // beside its start, within half the width
        { { 108, 54 }, true },  // 2.8 from the line
        { { 110, 50 }, false }, // 7.1 from the line
        { { 97, 47 }, false },  // before the start: butt caps add nothing
        { { 112, 62 }, false }, // past the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(tap.contains(c.point), c.inside) << c.point;
}

TEST(StrokeOutlineTest, CornersAreMitredUpToTheLimitAndBevelledBeyond)
{
    // A right angle: the miter fills the outer corner square.
    auto corner = stroked(10, { { 0, 0 }, { 50, 0 }, { 50, 50 } });
    EXPECT_TRUE(corner.contains({ 54, -4 }));
    EXPECT_FALSE(corner.contains({ 56, -1 }));

    // Turning back by 170 degrees is beyond the miter limit: only the bevel
    // triangle (50, 0), (50, -5), (50.87, 4.92) is added, not the long tip.
    auto hairpin = stroked(10, { { 0, 0 }, { 50, 0 }, { 0.76, 8.68 } });
    EXPECT_TRUE(hairpin.contains({ 50.29, -0.03 }));
    EXPECT_FALSE(hairpin.contains({ 53, -1 }));
}

TEST(StrokeOutlineTest, EmptyOrUnstrokedOutlinesAndTheirBounds)
{
    StrokeOutline pressOnly(10);
    pressOnly.moveTo({ 5, 5 });
    pressOnly.addLineTo({ 5, 5 });
    pressOnly.replaceByStrokedOutline();
    EXPECT_TRUE(pressOnly.isEmpty());
    EXPECT_FALSE(pressOnly.contains({ 5, 5 }));
    EXPECT_TRUE(pressOnly.boundingBox().isEmpty());

    // Before stroking, the path's enclosed area counts (non-zero winding).
    StrokeOutline square(1);
    square.moveTo({ 0, 0 });
    for (Point p : { Point { 10, 0 }, Point { 10, 10 }, Point { 0, 10 } })
        square.addLineTo(p);
    EXPECT_TRUE(square.contains({ 5, 5 }));
    EXPECT_FALSE(square.contains({ 15, 5 }));
    EXPECT_EQ(square.boundingBox(), (platform::Rect { 0, 0, 10, 10 }));

    auto line = stroked(4, { { 0, 0 }, { 10, 0 } });
    EXPECT_TRUE(line.boundingBox().contains(platform::Rect { 0, -2, 10, 4 }));
    EXPECT_FALSE(line.contains({ NAN, 0 }));
}

} // namespace
