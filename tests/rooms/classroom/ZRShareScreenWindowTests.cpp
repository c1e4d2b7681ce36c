/*
 * Checks the transparent overlay window used while sharing: the area it computes from the first
 * screen, its borderless see-through look with a green border, and that dragging inside does not
 * move it. Tool cursors are made once and reused. The overlay keeps a single cursor of its own on
 * the stack, above any pushed earlier. A cursor type set on the overlay takes effect only when the
 * mouse enters or presses inside the content, and leaving brings back the arrow.
 */
#include "platform/ui/Cursor.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowFrameView.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "tests/platform/ui/UIFixture.h"

namespace {

using platform::Cursor;
using platform::Rect;

class ZRShareScreenWindowTest : public UIFixture {
protected:
    // Each test gets a fresh overlay, built before the test body runs.
    std::shared_ptr<ZRShareScreenWindow> overlay = ZRShareScreenWindow::initShareScreenTransparentWindow();

    // Cursor names in push order, so tests can see what the overlay stacked.
    std::vector<std::string> stackNames()
    {
        std::vector<std::string> names;
        for (const auto& cursor : Cursor::stackForTesting())
            names.push_back(cursor->name());
        return names;
    }
};

TEST_F(ZRShareScreenWindowTest, TheSharedAreaLeavesOutTheStripTheColumnAndTheMenuBar)
{
    struct Case {
        std::vector<Rect> screens;
        Rect expected;
    } cases[] = {
        { { { 0, 0, 1440, 900 } }, { 0, 56, 1230, 822 } },
        { { { 0, 100, 1440, 900 } }, { 0, 56, 1230, 822 } }, // the screen's own y is not added
        { { { -1920, 0, 1920, 1080 }, { 0, 0, 1440, 900 } }, { -1920, 56, 1710, 1002 } }, // the first screen counts
        { {}, { 0, 56, -210, -78 } },
    };
    for (const auto& c : cases) {
        ui().setScreens(c.screens);
        EXPECT_EQ(overlay->resetShareScreenArea(), c.expected);
    }
}

TEST_F(ZRShareScreenWindowTest, ASeeThroughBorderlessWindowWithAGreenFrame)
{
    // A newly built overlay has an empty frame until the area is set.
    EXPECT_EQ(overlay->frame(), Rect {});
    EXPECT_EQ(overlay->styleMask(), 32768u);
    EXPECT_EQ(overlay->level(), 1000);
    EXPECT_EQ(overlay->collectionBehavior(), 514u);
    EXPECT_EQ(overlay->animationBehavior(), platform::AnimationBehavior::None);
    EXPECT_FALSE(overlay->isOpaque());
    EXPECT_EQ(overlay->backgroundColor(), platform::Color::clear());
    EXPECT_EQ(overlay->titleVisibility(), platform::TitleVisibility::Hidden);
    EXPECT_FALSE(overlay->isMovableByWindowBackground());
    auto content = overlay->contentView();
    ASSERT_TRUE(content->layerIfAny());
    EXPECT_EQ(content->layerIfAny()->backgroundColor(), platform::Color::clear());
    EXPECT_EQ(content->layerIfAny()->borderWidth(), 2);
    EXPECT_EQ(content->layerIfAny()->borderColor(), platform::Color::rgb(0, 1, 0));
    for (const auto& view : content->superview()->subviews())
        EXPECT_NE(view->className(), platform::TitlebarContainerView::ClassName);
    ASSERT_EQ(content->trackingAreas().size(), 1u);
    EXPECT_EQ(content->trackingAreas()[0]->options(), 643u);
    // The tracking area reports to the window itself.
    EXPECT_EQ(content->trackingAreas()[0]->owner(), overlay);
}

TEST_F(ZRShareScreenWindowTest, DraggingInsideNeverMovesIt)
{
    ui().setScreens({ { 0, 0, 1440, 900 } });
    // Uses the 1230 by 822 area and accepts mouse events, so the drag really lands on the overlay.
    overlay->setFrame(overlay->resetShareScreenArea());
    overlay->setIgnoresMouseEvents(false);
    overlay->orderFront();
    // The drag from 300,300 to 500,400 stays inside, and the frame must not change.
    ui().drag({ 300, 300 }, { 500, 400 });
    EXPECT_EQ(overlay->frame(), (Rect { 0, 56, 1230, 822 }));
}

TEST_F(ZRShareScreenWindowTest, ToolCursorsAreMadeOnceAndOnlyTheOverlaysOwnCursorIsStacked)
{
    // Choosing the pencil also makes it the current cursor at once.
    overlay->updatePencilCursor();
    auto pencil = overlay->pencilCursor();
    ASSERT_TRUE(pencil);
    EXPECT_EQ(pencil->image()->name(), "pencil_cursor");
    EXPECT_EQ(pencil->hotSpot(), (platform::Point { 0, 0 }));
    EXPECT_EQ(Cursor::current(), pencil);
    overlay->updateEraserCursor();
    EXPECT_EQ(overlay->eraserCursor()->image()->name(), "earser_cursor");
    overlay->updateLaserCursor();
    EXPECT_EQ(overlay->laserCursor()->image()->name(), "wb_laserpen_sursor");
    overlay->updateArrowCursor();
    // Going through the arrow and back must return the same pencil object made the first time.
    overlay->updatePencilCursor();
    EXPECT_EQ(overlay->pencilCursor(), pencil) << "made again";
    // After all these switches the stack holds one cursor, the last one set.
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "pencil_cursor" }));
    // The cursor rectangle covers the content with the current tool.
    auto content = overlay->contentView();
    ASSERT_EQ(content->cursorRects().size(), 1u);
    EXPECT_EQ(content->cursorRects()[0].cursor, pencil);

    // A cursor pushed by someone else before stays below.
    Cursor::resetForTesting();
    Cursor::iBeam()->push();
    auto fresh = ZRShareScreenWindow::initShareScreenTransparentWindow();
    fresh->updateEraserCursor();
    fresh->updateArrowCursor();
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "iBeam", "arrow" }));
}

TEST_F(ZRShareScreenWindowTest, EnteringAndPressingApplyTheToolLeavingBringsTheArrow)
{
    ui().setScreens({ { 0, 0, 1440, 900 } });
    overlay->setFrame(overlay->resetShareScreenArea());
    overlay->setIgnoresMouseEvents(false);
    overlay->orderFront();
    // x 1300 lies past the area's 1230 width, so the first move in each case is an entry.
    ui().moveTo({ 1300, 500 });

    struct Case {
        std::int64_t type;
        const char* inside;
    } cases[] = {
        { 1, "arrow" }, { 2, "pencil_cursor" }, { 3, "earser_cursor" }, { 4, "wb_laserpen_sursor" },
        { 0, "iBeam" }, { 5, "iBeam" },
    };
    for (const auto& c : cases) {
        // iBeam is set before each step, so any change shows that the overlay set the cursor.
        Cursor::iBeam()->set();
        overlay->setCursorType(c.type);
        EXPECT_EQ(Cursor::current()->name(), "iBeam") << "setting the type alone changed the cursor";
        ui().moveTo({ 300, 300 });
        EXPECT_EQ(Cursor::current()->name(), c.inside) << c.type;
        // Reset again, so the click itself must reapply the tool.
        Cursor::iBeam()->set();
        ui().click({ 310, 300 });
        EXPECT_EQ(Cursor::current()->name(), c.inside) << c.type;
        // Leaving the area always restores the arrow, whatever the tool.
        ui().moveTo({ 1300, 500 });
        EXPECT_EQ(Cursor::current()->name(), "arrow") << c.type;
    }
}

} // namespace
