/*
 * Tests for LineStrip, which turns KPLine segments into a GPU buffer of stamp points. The tests
 * check where stamps fall along a segment, how the backing scale multiplies positions and sizes,
 * and when colour and rotation get fixed into the built buffer. They also cover which segments are
 * dropped, the saved record, and drawing after the brush is gone.
 */
#include "platform/gpu/Buffer.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/LineStrip.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace enginetest {
namespace {

// Copies vertexCount points out of the buffer built for the given rotation. When the strip has no
// buffer, the vector keeps vertexCount default-built points; with a count of zero it is empty.
std::vector<shader::Point> pointsOf(LineStrip& strip, const Rotation& rotation = {})
{
    auto buffer = strip.pointBuffer(rotation);
    std::vector<shader::Point> points(static_cast<std::size_t>(strip.vertexCount()));
    if (buffer && !points.empty())
        std::memcpy(points.data(), buffer->contents(), points.size() * sizeof(shader::Point));
    return points;
}

class LineStripTest : public testsupport::ProcessFixture {
protected:
    std::shared_ptr<TestCanvas> canvas = std::make_shared<TestCanvas>(platform::Size { 8, 8 });
    std::shared_ptr<Brush> brush = Brush::create(std::string("pen"), std::nullopt, canvas);
};

TEST_F(LineStripTest, PointsRunFromEachSegmentsBeginAtTheStepShortOfItsEnd)
{
    // A zero-length segment still yields one stamp, at its begin.
    LineStrip tap({ line({ 3, 4 }, { 3, 4 }) }, brush);
    auto points = pointsOf(tap);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].position, (platform::gpu::Float4 { 3, 4, 0, 1 }));

    // Stamps fall every step from the begin while they stay a full step short of the end. With a
    // step of 1 a 2.5-long segment gets stamps at 0 and 1.0; 2.0 is past 2.5 - 1.
    LineStrip partial({ line({ 0, 0 }, { 2.5, 0 }) }, brush);
    points = pointsOf(partial);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].position.x, 1.0f) << "t = 0.4 of 2.5";

    // Stamps at 0 through 4 on the length-5 segment plus 0 through 2 on the length-3 one give 8,
    // and index 5 is the second segment's begin.
    LineStrip two({ line({ 0, 0 }, { 5, 0 }), line({ 5, 0 }, { 5, 3 }) }, brush);
    EXPECT_EQ(two.vertexCount(), 8);
    EXPECT_EQ(pointsOf(two)[5].position, (platform::gpu::Float4 { 5, 0, 0, 1 }));
}

TEST_F(LineStripTest, BackingScaleMultipliesPositionsAndSizesButNotTheStep)
{
    setBackingScale(2);
    // At scale 2 the segment is 10 pixels long while the step stays 1, so stamps fall at 0 through
    // 9. The size 4 becomes 8.
    LineStrip strip({ line({ 0, 0 }, { 5, 0 }, 4, 1) }, brush);
    auto points = pointsOf(strip);
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points[9].position.x, 9.0f);
    EXPECT_EQ(points[0].size, 8.0f);
}

TEST_F(LineStripTest, ColourComesFromTheSegmentOrTheStripWhenTheBufferIsBuilt)
{
    // The second segment has no colour of its own, so it takes the strip's colour, which comes
    // from the brush's blue.
    brush->setColor(platform::Color::rgb(0, 0, 1));
    auto red = line({ 0, 0 }, { 1, 0 });
    red.color = KPColor(1, 0, 0, 1);
    LineStrip strip({ red, line({ 1, 0 }, { 2, 0 }) }, brush);
    auto points = pointsOf(strip);
    EXPECT_EQ(points[0].color, (platform::gpu::Float4 { 1, 0, 0, 1 }));
    EXPECT_EQ(points[1].color, (platform::gpu::Float4 { 0, 0, 1, 1 }));

    // setColor alone does not rebuild the buffer. appendLines does, and the appended uncoloured
    // segment then takes the new green.
    strip.setColor(KPColor(0, 1, 0, 1));
    EXPECT_EQ(pointsOf(strip)[1].color, (platform::gpu::Float4 { 0, 0, 1, 1 })) << "the built buffer stays";
    strip.appendLines({ line({ 2, 0 }, { 3, 0 }) });
    points = pointsOf(strip);
    EXPECT_EQ(strip.vertexCount(), 3);
    EXPECT_EQ(points[2].color, (platform::gpu::Float4 { 0, 1, 0, 1 }));
}

TEST_F(LineStripTest, RotationRulesGiveFixedRandomOrForwardAngles)
{
    // Appending an empty list forces a rebuild, so the rotation passed to pointBuffer takes
    // effect. A buffer built at construction has angle 0 whatever rotation is asked for later.
    LineStrip fixed({ line({ 0, 0 }, { 3, 0 }) }, brush);
    fixed.appendLines({});
    EXPECT_EQ(pointsOf(fixed, Rotation::fixed(0.5))[2].angle, 0.5f);
    LineStrip ahead({ line({ 0, 0 }, { 0, 2 }) }, nullptr);
    EXPECT_EQ(pointsOf(ahead, Rotation::ahead())[0].angle, 0.0f) << "built at construction with no rotation";
    ahead.appendLines({});
    // A forward rotation uses the segment's own angle: -pi/2 for a segment running straight down.
    EXPECT_NEAR(pointsOf(ahead, Rotation::ahead())[0].angle, -std::numbers::pi / 2, 1e-6);
    LineStrip random({ line({ 0, 0 }, { 50, 0 }) }, nullptr);
    random.appendLines({});
    for (const auto& p : pointsOf(random, Rotation::random())) {
        EXPECT_GE(p.angle, -std::numbers::pi_v<float>);
        EXPECT_LE(p.angle, std::numbers::pi_v<float>);
    }
}

TEST_F(LineStripTest, SegmentsThatCannotBeStampedAreLeftOutNotAllocated)
{
    // Step 0, a negative step, a NaN step and an infinite end are all left out. So is a step of
    // 1e-3 over a length of 1e9, which would need about 1e12 stamps. Only the length-2 segment
    // stays, giving 2 stamps, and the log counts the 5 dropped segments.
    LineStrip strip({ line({ 0, 0 }, { 3, 0 }, 4, 0), line({ 0, 0 }, { 3, 0 }, 4, -1),
                        line({ 0, 0 }, { 3, 0 }, 4, std::nan("")), line({ 0, 0 }, { INFINITY, 0 }),
                        line({ 0, 0 }, { 1e9, 0 }, 4, 1e-3), line({ 0, 0 }, { 2, 0 }) },
        brush);
    EXPECT_EQ(strip.vertexCount(), 2);
    EXPECT_TRUE(log().contains("5 stroke segments could not be stamped"));
}

TEST_F(LineStripTest, BrushWritesRenameTheStripAndRecordsRoundTrip)
{
    // The begin x of 1.25 is saved as 12 tenths, cut toward zero.
    LineStrip strip({ line({ 1.25, 2 }, { 3, 4 }) }, brush);
    EXPECT_EQ(strip.brushName(), "pen");
    EXPECT_EQ(strip.color(), KPColor(0, 0, 0, 1));
    strip.setIndex(4);
    auto record = strip.encoded();
    EXPECT_EQ(record["brush"], "pen");
    EXPECT_EQ(record["color"], "ff000000");
    EXPECT_EQ(record["lines"][0]["begin"], platform::Json::parse("[12, 20]"));

    // A decoded strip keeps its index and brush name but has no brush object, and it holds no
    // points.
    auto decoded = LineStrip::decoded(record);
    EXPECT_EQ(decoded->index(), 4);
    EXPECT_EQ(decoded->brushName(), "pen");
    EXPECT_FALSE(decoded->brush());
    EXPECT_EQ(decoded->vertexCount(), 0);

    // Clearing the brush also clears the name, so the record holds a null brush. Decoding rejects
    // that, just as it rejects a record without a colour.
    strip.setBrush(nullptr);
    EXPECT_FALSE(strip.brushName());
    EXPECT_TRUE(strip.encoded()["brush"].is_null());
    EXPECT_THROW(LineStrip::decoded(strip.encoded()), DecodingError) << "a strip without a brush name cannot be read";
    auto missing = record;
    missing.erase("color");
    EXPECT_THROW(LineStrip::decoded(missing), DecodingError);
}

TEST_F(LineStripTest, AStripWhoseBrushIsGoneDrawsNothing)
{
    auto target = canvas->screenTarget();
    // Once the only shared_ptr to the brush is dropped, renderOn records no command buffer on the
    // target.
    LineStrip strip({ line({ 1, 1 }, { 6, 6 }) }, brush);
    brush.reset();
    strip.renderOn(target);
    EXPECT_FALSE(target->commandBuffer());
}

} // namespace
} // namespace enginetest
