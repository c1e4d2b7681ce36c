/*
 * Checks the stroke smoother. In its default style, each added point closes a quadratic piece from
 * the last midpoint, through the previous point as control, to the new midpoint, and the samples
 * of that piece are returned. Linear and cubic styles only collect points, and reset empties the
 * points and the step.
 */
#include "whiteboard/Brush/BezierGenerator.h"

#include <gtest/gtest.h>

namespace {

using platform::Point;
using Points = std::vector<Point>;

// Compares point by point within 1e-9. The size is asserted first so that a short list stops the
// test before indexing past its end, and each failure names its index.
void expectNear(const Points& actual, const Points& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << i;
    }
}

TEST(BezierGeneratorTest, QuadraticPiecesJoinMidpointsAndShareTheirEnds)
{
    BezierGenerator smoother;
    smoother.startAt({ 0, 0 });
    EXPECT_TRUE(smoother.addPoint({ 10, 0 }).empty());
    expectNear(smoother.addPoint({ 20, 0 }), { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 15, 0 } });
    EXPECT_EQ(smoother.step(), 1);
    // The piece runs from midpoint (15,0), with control (20,0), to midpoint (20,5). At t = 0.5, x
    // is 0.25·15 + 0.5·20 + 0.25·20 = 18.75 and y is 0.25·5 = 1.25.
    expectNear(smoother.addPoint({ 20, 10 }), { { 15, 0 }, { 18.75, 1.25 }, { 20, 5 } });
    EXPECT_EQ(smoother.step(), 2);
    EXPECT_TRUE(smoother.addPoint({ 20, 10 }).empty()) << "a repeated point is ignored";
    EXPECT_EQ(smoother.step(), 2);
    EXPECT_EQ(smoother.points().size(), 4u);

    // A long piece gets one sample per 5 points of length.
    auto long_ = smoother.addPoint({ 20, 70 });
    // From (20, 5) to (20, 40): 35 / 5 = 7 samples, then the end.
    EXPECT_EQ(long_.size(), 8u);
    EXPECT_EQ(long_.front(), (Point { 20, 5 }));
    EXPECT_EQ(long_.back(), (Point { 20, 40 }));
}

TEST(BezierGeneratorTest, OtherStylesCollectWithoutEmittingAndResetForgets)
{
    for (auto style : { BezierGenerator::Style::Linear, BezierGenerator::Style::Cubic }) {
        BezierGenerator smoother;
        smoother.setStyle(style);
        smoother.startAt({ 0, 0 });
        for (double x : { 10.0, 20.0, 30.0, 40.0 })
            EXPECT_TRUE(smoother.addPoint({ x, 0 }).empty());
        EXPECT_EQ(smoother.points().size(), 5u);
    }
    BezierGenerator smoother({ 1, 1 });
    EXPECT_EQ(smoother.points().size(), 1u);
    smoother.addPoint({ 2, 2 });
    smoother.addPoint({ 3, 3 });
    smoother.reset();
    EXPECT_TRUE(smoother.points().empty());
    EXPECT_EQ(smoother.step(), 0);
    // After startAt, the second point already gave a piece; after reset, neither of two new points
    // does.
    EXPECT_TRUE(smoother.addPoint({ 4, 4 }).empty());
    EXPECT_TRUE(smoother.addPoint({ 5, 5 }).empty());
}

} // namespace
