/*
 * Tests constraint layout in windows built with UIFixture. Views get constraints through
 * makeConstraints or remakeConstraints, the window solves them in layoutIfNeeded or on a settle of
 * the UI loop, and frames are compared with numbers traced by hand. Flipped and unflipped
 * coordinates, constraints across hierarchy levels, intrinsic sizes, conflict and gap logging, and
 * the coalescing of layout requests are covered.
 */
#include "UIFixture.h"

using namespace platform;

namespace {

class ConstraintLayoutTest : public UIFixture { };

// A view with a stated intrinsic size.
class Sized : public View {
public:
    explicit Sized(Size size)
        : m_size(size)
    {
    }
    Size intrinsicContentSize() const override { return m_size; }

private:
    Size m_size;
};

TEST_F(ConstraintLayoutTest, MixedAttributesPlaceViewsInAFlippedPanel)
{
    // The login panel's arrangement: a flipped panel 800 by 600.
    auto window = makeWindow({ 0, 0, 800, 600 });
    auto panel = makeView({}, true);
    window->contentView()->addSubview(panel);
    panel->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window->contentView()); });
    auto info = makeView({});
    auto logo = makeView({});
    auto field = makeView({});
    auto join = makeView({});
    auto version = makeView({});
    auto spinner = makeView({});
    panel->addSubview(info);
    info->addSubview(logo);
    info->addSubview(field);
    info->addSubview(join);
    panel->addSubview(version);
    panel->addSubview(spinner);
    info->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().equalTo(panel->centerXAnchor());
        make.centerY().equalTo(panel->centerYAnchor()).offset(-20);
        make.width().equalTo(300);
        make.height().equalTo(338);
    });
    logo->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(info->topAnchor());
        make.centerX().equalTo(info->centerXAnchor());
        make.size().equalTo(Size { 154, 127 });
    });
    field->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(logo->bottomAnchor()).offset(71);
        make.height().equalTo(50);
        make.left().right().equalTo(info);
    });
    join->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().equalTo(info->bottomAnchor());
        make.centerX().equalTo(info->centerXAnchor());
        make.width().equalTo(160);
        make.height().equalTo(55);
    });
    version->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(panel->bottomAnchor()).offset(-45);
        make.left().equalTo(panel->centerXAnchor()).offset(-80);
        make.width().equalTo(160);
        make.height().equalTo(25);
    });
    // Across hierarchy levels: centred on the join button inside info.
    spinner->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(join->centerYAnchor()).offset(-28);
        make.left().equalTo(join->centerXAnchor()).offset(-28);
        make.size().equalTo(Size { 56, 56 });
    });
    window->layoutIfNeeded();

    EXPECT_EQ(panel->frame(), (Rect { 0, 0, 800, 600 }));
    // 300 wide centred in 800 gives x = 400 - 150 = 250. The panel is flipped, so the centre y is
    // 300 - 20 = 280 from the top, and y = 280 - 169 = 111.
    EXPECT_EQ(info->frame(), (Rect { 250, 111, 300, 338 }));
    // info is not flipped: children count y from its bottom.
    EXPECT_EQ(logo->frame(), (Rect { 73, 211, 154, 127 }));
    // A positive offset moves down on screen: the top is 211 - 71 = 140, so y = 140 - 50 = 90.
    EXPECT_EQ(field->frame(), (Rect { 0, 90, 300, 50 }));
    EXPECT_EQ(join->frame(), (Rect { 70, 0, 160, 55 }));
    // The top is 600 - 45 = 555 counted from the flipped panel's top, and the left is 400 - 80 =
    // 320.
    EXPECT_EQ(version->frame(), (Rect { 320, 555, 160, 25 }));
    // The join centre is (150, 27.5) from info's bottom-left. That is 338 - 27.5 = 310.5 below
    // info's top, so 111 + 310.5 - 28 = 393.5 in the panel, and x = 250 + 150 - 28 = 372.
    EXPECT_EQ(spinner->frame(), (Rect { 372, 393.5, 56, 56 }));

    // The window grows; the layout follows on the next pass.
    window->setContentSize({ 1000, 700 });
    ui().settle();
    // With 1000 by 700: x = 500 - 150 = 350, and y = 350 - 20 - 169 = 161.
    EXPECT_EQ(info->frame(), (Rect { 350, 161, 300, 338 }));
}

TEST_F(ConstraintLayoutTest, RemakeReplacesAViewsConstraintsAndIntrinsicSizeFillsIn)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto content = window->contentView();
    auto label = create<Sized>(Size { 120, 20 });
    content->addSubview(label);
    label->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(10);
        make.bottom().equalTo(content->bottomAnchor()).offset(-2);
    });
    window->layoutIfNeeded();
    // The size 120 by 20 comes from the intrinsic size; bottom offset -2 lifts the view 2 above
    // the unflipped bottom.
    EXPECT_EQ(label->frame(), (Rect { 10, 2, 120, 20 }));

    label->remakeConstraints([&](ConstraintMaker& make) {
        make.edges().equalTo(content).insets({ 5, 6, 7, 8 });
    });
    window->layoutIfNeeded();
    // The insets run top, left, bottom, right: x 6, y 7 from the bottom, width 400 - 6 - 8 = 386,
    // height 300 - 5 - 7 = 288. Only the four edge constraints remain.
    EXPECT_EQ(label->frame(), (Rect { 6, 7, 386, 288 }));
    EXPECT_EQ(label->constraints().size(), 4u);
}

TEST_F(ConstraintLayoutTest, ConflictsAndGapsAreLoggedNotFatal)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto content = window->contentView();
    auto view = makeView({ 1, 2, 30, 40 });
    content->addSubview(view);
    view->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(100);
        make.width().equalTo(200);
        make.left().equalTo(content->leftAnchor()).offset(10);
    });
    window->layoutIfNeeded();
    // Of the two conflicting widths the first is kept; the second is reported as unsatisfiable.
    EXPECT_EQ(view->frame().width(), 100);
    EXPECT_EQ(view->frame().x(), 10);
    EXPECT_TRUE(log().contains("unsatisfiable"));

    auto loose = makeView({ 1, 2, 30, 40 });
    content->addSubview(loose);
    loose->makeConstraints([&](ConstraintMaker& make) { make.left().equalTo(content->leftAnchor()).offset(5); });
    window->layoutIfNeeded();
    // Only x is constrained; y, width and height keep the frame the view was made with.
    EXPECT_EQ(loose->frame(), (Rect { 5, 2, 30, 40 }));
    EXPECT_TRUE(log().contains("under-specified"));
}

TEST_F(ConstraintLayoutTest, LayoutRequestsAreCoalescedIntoOnePassPerTurn)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    int passes = 0;
    class Counting : public View {
    public:
        explicit Counting(int& passes)
            : m_passes(passes)
        {
        }
        void layout() override { ++m_passes; }

    private:
        int& m_passes;
    };
    auto view = create<Counting>(passes);
    window->contentView()->addSubview(view);
    // Settles first so that the layout caused by adding the view is not counted.
    ui().settle();
    passes = 0;
    for (int i = 0; i < 5; ++i)
        view->makeConstraints([&](ConstraintMaker& make) { make.width().equalTo(10 + i); });
    ui().settle();
    // Five constraint changes within one turn lead to a single layout pass.
    EXPECT_EQ(passes, 1);
}

} // namespace
