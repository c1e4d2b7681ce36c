/*
 * Checks view geometry inside a window. It covers converting points and rects between views whose
 * flipping alternates, hit testing by depth, order and visibility, visible rects clipped by
 * ancestors, and which constraints a view keeps when added under a new superview. Views come from
 * the fixture's makeView, which fixes each view's flipping.
 */
#include "UIFixture.h"

using namespace platform;

namespace {

class ViewGeometryTest : public UIFixture { };

TEST_F(ViewGeometryTest, PointsConvertAcrossFlippedAndUnflippedAncestors)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto content = window->contentView();
    // content (unflipped, 400x300) > outer (flipped) > inner (unflipped) > leaf (flipped)
    auto outer = makeView({ 50, 40, 300, 200 }, true);
    auto inner = makeView({ 10, 20, 100, 80 }, false);
    auto leaf = makeView({ 5, 6, 40, 30 }, true);
    content->addSubview(outer);
    outer->addSubview(inner);
    inner->addSubview(leaf);

    struct Case {
        const View* view;
        Point local;
        Point inWindow;
    };
    const Case cases[] = {
        // outer's top left is at y = 40 + 200 in the unflipped content.
        { outer.get(), { 0, 0 }, { 50, 240 } },
        { outer.get(), { 0, 200 }, { 50, 40 } },
        // inner sits 20 below outer's top: its bottom is 20 + 80 below it.
        { inner.get(), { 0, 0 }, { 60, 140 } },
        { inner.get(), { 0, 80 }, { 60, 220 } },
        // leaf is flipped inside unflipped inner: its top is 6 + 30 above inner's bottom.
        { leaf.get(), { 0, 0 }, { 65, 176 } },
        { leaf.get(), { 40, 30 }, { 105, 146 } },
    };
    for (const auto& c : cases) {
        // Each case is checked both ways, so converting to the window and back must return the
        // local point.
        EXPECT_EQ(c.view->convertPointToView(c.local, nullptr), c.inWindow) << c.view->frame();
        EXPECT_EQ(c.view->convertPointFromView(c.inWindow, nullptr), c.local);
    }
    // View to view, and through the screen.
    EXPECT_EQ(leaf->convertPointToView({ 0, 0 }, outer.get()), (Point { 15, 64 }));
    // outer's top ten points lie 90 to 100 above inner's bottom, which is 100 below outer's top;
    // outer's x 0 is 10 left of inner.
    EXPECT_EQ(outer->convertRectToView({ 0, 0, 10, 10 }, inner.get()), (Rect { -10, 90, 10, 10 }));
    // With the content placed at (0, 0), the screen point equals the window point.
    EXPECT_EQ(window->convertPointToScreen(leaf->convertPointToView({ 0, 0 }, nullptr)), (Point { 65, 176 }));
}

TEST_F(ViewGeometryTest, HitTestFindsTheDeepestVisibleViewAndSkipsHiddenOnes)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto content = window->contentView();
    auto panel = makeView({ 0, 0, 200, 200 }, true);
    auto button = makeView({ 10, 10, 50, 20 }, false);
    auto cover = makeView({ 0, 0, 100, 100 }, false);
    content->addSubview(panel);
    panel->addSubview(button);
    // The panel is flipped, so its (20, 15) is 15 below its top, inside the button's band of 10 to
    // 30 and its x range of 10 to 60.
    EXPECT_EQ(window->frameView()->hitTest(panel->convertPointToView({ 20, 15 }, nullptr)), button);
    // A later sibling on top wins; hiding it uncovers the button again.
    panel->addSubview(cover);
    EXPECT_EQ(window->frameView()->hitTest(panel->convertPointToView({ 20, 15 }, nullptr)), cover);
    cover->setHidden(true);
    EXPECT_EQ(window->frameView()->hitTest(panel->convertPointToView({ 20, 15 }, nullptr)), button);
    // A point outside the panel falls back to the content view.
    EXPECT_EQ(window->frameView()->hitTest({ 300, 250 }), content);
}

TEST_F(ViewGeometryTest, VisibleRectIsClippedByAncestorsAndEmptyWhenHidden)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto clip = makeView({ 0, 0, 100, 100 });
    auto wide = makeView({ 50, 50, 200, 200 });
    window->contentView()->addSubview(clip);
    clip->addSubview(wide);
    // wide starts at (50, 50) in clip, so only its first 50 points each way lie within clip's 100
    // by 100.
    EXPECT_EQ(wide->visibleRect(), (Rect { 0, 0, 50, 50 }));
    clip->setHidden(true);
    EXPECT_TRUE(wide->visibleRect().isEmpty());
    auto detached = makeView({ 0, 0, 10, 10 });
    // A view in no window has an empty visible rect.
    EXPECT_TRUE(detached->visibleRect().isEmpty());
}

TEST_F(ViewGeometryTest, AddingAViewElsewhereDropsTheConstraintsThatTieItToItsOldPlace)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto content = window->contentView();
    auto first = makeView({});
    auto second = makeView({});
    auto moving = makeView({});
    content->addSubview(first);
    content->addSubview(second);
    first->addSubview(moving);
    moving->makeConstraints([&](ConstraintMaker& make) {
        make.edges().equalTo(first);
    });
    second->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(moving->bottomAnchor());
        make.left().right().equalTo(content);
        make.height().equalTo(10);
    });
    ASSERT_EQ(moving->constraints().size(), 4u);
    second->addSubview(moving);
    EXPECT_TRUE(moving->constraints().empty());
    // second keeps its left, right and height constraints; its top, tied to moving's bottom, is
    // dropped along with moving's four edge constraints to first.
    EXPECT_EQ(second->constraints().size(), 3u);
    // Bringing a subview to the front keeps its constraints.
    auto front = makeView({});
    content->addSubview(front);
    front->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(content); });
    // Adding the view again to its own superview moves it to the end of the subview list.
    content->addSubview(front);
    EXPECT_EQ(front->constraints().size(), 4u);
    EXPECT_EQ(content->subviews().back(), front);
}

} // namespace
