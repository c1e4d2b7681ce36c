/*
 * Tests the centring text field cell. Its title rect keeps the base cell's x and width but moves
 * down so that its natural height sits in the middle of the base rect. selectWithFrame shifts that
 * rect further by the value given to setOringeY and logs the result.
 */
#include "platform/foundation/Log.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/View.h"
#include "shell/widgets/ZRTextFieldCellCenter.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <sstream>

using platform::Rect;

namespace {

class ZRTextFieldCellCenterTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        platform::TextEngine::useFixedMetrics();
        cell.setFont(platform::Font::systemFont(16));
    }
    ZRTextFieldCellCenter cell { "Hello" };
};

TEST_F(ZRTextFieldCellCenterTest, TextSitsInTheMiddleOfATallFrameAndEditingMovesByTheShift)
{
    double natural = cell.cellSize().height;
    Rect frame { 10, 20, 100, 60 };
    Rect title = cell.titleRectForBounds(frame);
    // Calls the base class version explicitly so the override can be compared against it.
    Rect base = cell.platform::TextFieldCell::titleRectForBounds(frame);
    EXPECT_EQ(title.height(), natural);
    // The title moves down by half the spare height, the base height minus the natural height.
    EXPECT_DOUBLE_EQ(title.y() - base.y(), (base.height() - natural) / 2);
    EXPECT_EQ(title.x(), base.x());
    EXPECT_EQ(title.width(), base.width());

    cell.setOringeY(3);
    platform::View view;
    auto before = log().lines().size();
    Rect editing = cell.selectWithFrame(frame, view, 0, 5);
    EXPECT_EQ(editing, (Rect { title.x(), title.y() + 3, title.width(), title.height() }));
    // Each selectWithFrame call adds exactly one log line, holding the editing rect.
    ASSERT_EQ(log().lines().size(), before + 1);
    std::ostringstream expected;
    expected << "titleRect = " << editing;
    EXPECT_EQ(log().lines().back(), expected.str());
}

} // namespace
