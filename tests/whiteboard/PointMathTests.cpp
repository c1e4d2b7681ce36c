/*
 * Tests for the point helpers and Matrix: midpoint, distance, direction angles with y pointing
 * down, and rotation about an anchor. They also cover clamping, conversion to and from integer
 * tenths, and the entries that setScale and setTranslation fill on the identity matrix.
 */
#include "tests/support/ProcessFixture.h"
#include "whiteboard/MetalBase/Matrix.h"
#include "whiteboard/MetalBase/PointMath.h"

#include <cmath>
#include <numbers>

namespace {

using platform::Point;

TEST(PointMathTest, MidpointDistanceAndDirection)
{
    EXPECT_EQ(midpoint({ 0, 0 }, { 10, 4 }), (Point { 5, 2 }));
    EXPECT_EQ(distanceBetween({ 0, 0 }, { 3, 4 }), 5);
    struct Case {
        Point from;
        Point to;
        double angle;
    };
    // Angles are taken with y flipped. (0,3) to (1,0) goes right 1 and up 3 on screen, giving
    // atan2(3, 1), about 1.249, and equal points give 0.
    const Case cases[] = {
        { { 0, 0 }, { 1, 1 }, -std::numbers::pi / 4 },
        { { 5, 0 }, { 2, 0 }, std::numbers::pi },
        { { 0, 0 }, { 3, 0 }, 0 },
        { { 4, 4 }, { 4, 4 }, 0 },
        { { 0, 3 }, { 1, 0 }, 1.2490457723982544 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(directionAngle(c.from, c.to), c.angle, 1e-6) << c.from << " to " << c.to;
}

TEST(PointMathTest, RotationAboutAnAnchorTurnsCounterClockwiseOnScreen)
{
    // A quarter turn of (60,25) about (50,25) lands on (50,15), which is counter-clockwise on a
    // screen where smaller y is higher.
    Point turned = rotatedAbout({ 60, 25 }, { 50, 25 }, std::numbers::pi / 2);
    EXPECT_NEAR(turned.x, 50, 1e-9);
    EXPECT_NEAR(turned.y, 15, 1e-9);
    EXPECT_EQ(clampedValue(7, 0, 5), 5);
    EXPECT_EQ(clampedValue(-1, 0, 5), 0);
    EXPECT_EQ(clampedPoint({ -1, 9 }, { 0, 0 }, { 5, 5 }), (Point { 0, 5 }));
}

TEST(PointMathTest, TenthsCutTowardZeroAndReadBackPartialLists)
{
    EXPECT_EQ(tenthsFromPoint({ 1.27, -0.35 }), (std::array<std::int64_t, 2> { 12, -3 }));
    EXPECT_EQ(pointFromTenths({ 12, -3 }), (Point { 1.2, -0.3 }));
    // An empty list reads as the origin, one element fills both coordinates, and elements past the
    // second are ignored.
    EXPECT_EQ(pointFromTenths({}), (Point { 0, 0 }));
    EXPECT_EQ(pointFromTenths({ 7 }), (Point { 0.7, 0.7 }));
    EXPECT_EQ(pointFromTenths({ 1, 2, 3 }), (Point { 0.1, 0.3 }));
    EXPECT_THROW(tenthsFromPoint({ std::nan(""), 0 }), std::domain_error);
    EXPECT_THROW(tenthsFromPoint({ 0, 1e300 }), std::domain_error);
    // Ten times 9.3e17 is 9.3e18, beyond the largest int64 of about 9.22e18, so the conversion
    // throws.
    EXPECT_THROW(tenthsFromValue(9.3e17), std::domain_error);
}

class MatrixTest : public testsupport::ProcessFixture { };

TEST_F(MatrixTest, ScaleAndTranslationFillTheirEntriesAndLeaveTheRest)
{
    // setScale fills entries 0, 5 and 10 and setTranslation fills entries 12, 13 and 14. Every
    // other entry keeps its identity value.
    auto& m = Matrix::identity().setScale(2.0f / 200, -2.0f / 100, 1).setTranslation(-1, 1, 0).m;
    std::array<float, 16> expected { 0.01f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1 };
    EXPECT_EQ(m, expected);
    EXPECT_EQ(&Matrix::identity(), &Matrix::identity());
}

} // namespace
