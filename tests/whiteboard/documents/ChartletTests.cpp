#include "platform/gpu/Buffer.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "tests/whiteboard/documents/DocumentFixture.h"
#include "whiteboard/Brush/Chartlet.h"

#include <cstring>
#include <numbers>

namespace documenttest {
namespace {

using platform::Json;

std::shared_ptr<Chartlet> chartletAt(platform::Point center, platform::Size size)
{
    auto chartlet = Chartlet::decoded(chartletRecord(1, "t"));
    chartlet->setCenter(center);
    chartlet->setSize(size);
    return chartlet;
}

std::array<Vertex, 4> cornersIn(const std::shared_ptr<platform::gpu::Buffer>& buffer)
{
    std::array<Vertex, 4> corners {};
    EXPECT_EQ(buffer->length(), 128u);
    std::memcpy(corners.data(), buffer->contents(), sizeof corners);
    return corners;
}

void expectCorner(const Vertex& vertex, double x, double y, float u, float v)
{
    EXPECT_NEAR(vertex.position.x, x, 1e-4);
    EXPECT_NEAR(vertex.position.y, y, 1e-4);
    EXPECT_EQ(vertex.position.z, 0.0f);
    EXPECT_EQ(vertex.position.w, 1.0f);
    EXPECT_EQ(vertex.textCoord, (platform::gpu::Float2 { u, v }));
}

class ChartletTest : public testsupport::ProcessFixture { };

TEST_F(ChartletTest, CornersArePlacedByTheScreensBackingScale)
{
    auto chartlet = chartletAt({ 50, 25 }, { 20, 10 });
    auto quad = chartlet->buildChartletQuad(2);
    expectCorner(quad[0], 80, 40, 0, 0);
    expectCorner(quad[1], 120, 40, 1, 0);
    expectCorner(quad[2], 80, 60, 0, 1);
    expectCorner(quad[3], 120, 60, 1, 1);

    quad = chartlet->buildChartletQuad(1);
    expectCorner(quad[0], 40, 20, 0, 0);
    expectCorner(quad[3], 60, 30, 1, 1);

    enginetest::setBackingScale(1);
    auto corners = cornersIn(chartlet->vertex_buffer());
    // A 1x screen puts content points on pixels one to one.
    expectCorner(corners[0], 40, 20, 0, 0);
}

TEST_F(ChartletTest, AnAngleTurnsTheCornersAboutTheCentre)
{
    auto chartlet = chartletAt({ 50, 25 }, { 20, 10 });
    chartlet->setAngle(std::numbers::pi / 2);
    auto quad = chartlet->buildChartletQuad(2);
    expectCorner(quad[0], 90, 70, 0, 0);
    expectCorner(quad[1], 90, 30, 1, 0);

    auto level = chartletAt({ 50, 25 }, { 20, 10 });
    auto unturned = level->buildChartletQuad(2);
    level->setAngle(0.0);
    auto turnedByZero = level->buildChartletQuad(2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(unturned[i].position, turnedByZero[i].position) << i;
        EXPECT_EQ(unturned[i].textCoord, turnedByZero[i].textCoord) << i;
    }
}

TEST_F(ChartletTest, TheBufferIsBuiltOnceAndAReplacementIsKept)
{
    enginetest::setBackingScale(2);
    auto chartlet = chartletAt({ 50, 25 }, { 20, 10 });
    auto buffer = chartlet->vertex_buffer();
    ASSERT_TRUE(buffer);
    chartlet->setCenter({ 0, 0 });
    EXPECT_EQ(chartlet->vertex_buffer(), buffer) << "moving it later does not move the drawn picture";
    expectCorner(cornersIn(buffer)[0], 80, 40, 0, 0);

    chartlet->setVertex_buffer(nullptr);
    EXPECT_FALSE(chartlet->vertex_buffer()) << "not rebuilt";
}

} // namespace
} // namespace documenttest
