/*
 * Tests hover handling of the shell's base button and base view inside a real window, driven by
 * the UI fixture's simulated pointer. Each test starts with one button in the content view. Moving
 * the pointer onto the button delivers an entry, and moving it to the far corner delivers an exit.
 * Entry also stores its event in the shared operation manager, so the tests rely on the fixture
 * resetting process-wide state between them.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/TrackingArea.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRBaseView.h"
#include "tests/platform/ui/UIFixture.h"

using namespace platform;

namespace {

class HoverWidgetTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        window = makeWindow({ 100, 100, 400, 300 });
        button = create<ZRBaseButton>(Rect { 20, 20, 60, 30 });
        window->contentView()->addSubview(button);
        // settle lets pending layout and tracking-area setup finish, so the first pointer move
        // already lands on an installed tracking area.
        ui().settle();
    }

    // The point 300,250 lies outside the button's frame, which spans 20..80 by 20..50, so this
    // move makes the pointer leave the button.
    void moveOutside() { ui().moveTo(*window->contentView(), Point { 300, 250 }); }

    std::shared_ptr<Window> window;
    std::shared_ptr<ZRBaseButton> button;
};

TEST_F(HoverWidgetTest, HoverTurnsTheButtonBlackAndStoresTheEntryEvent)
{
    EXPECT_FALSE(button->mouseIn());
    EXPECT_TRUE(button->customEnable());
    EXPECT_FALSE(CROperationManager::shareManager()->eventMouseClick());

    ui().moveTo(*button);
    EXPECT_TRUE(button->mouseIn());
    EXPECT_EQ(button->layer().backgroundColor(), Color::black());
    auto stored = CROperationManager::shareManager()->eventMouseClick();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), EventType::MouseEntered);
    // The stored event must carry the place where the pointer entered, checked against the
    // fixture's screen point for the button.
    EXPECT_EQ(stored->locationInScreen(), ui().screenPoint(*button));

    moveOutside();
    EXPECT_FALSE(button->mouseIn());
    EXPECT_TRUE(button->layer().backgroundColor().isClear());
}

TEST_F(HoverWidgetTest, UnusableButtonShowsNoHoverButStillTracksThePointer)
{
    // With customEnable false the button still sets mouseIn and stores the entry event; only the
    // black highlight is held back.
    button->setCustomEnable(false);
    ui().moveTo(*button);
    EXPECT_TRUE(button->mouseIn());
    EXPECT_TRUE(button->layer().backgroundColor().isClear());
    EXPECT_TRUE(CROperationManager::shareManager()->eventMouseClick());

    // A change of the flag shows at the next entry.
    button->setCustomEnable(true);
    // Turning the flag back on while the pointer is inside does not repaint; the colour is decided
    // on entry.
    EXPECT_TRUE(button->layer().backgroundColor().isClear());
    moveOutside();
    ui().moveTo(*button);
    EXPECT_EQ(button->layer().backgroundColor(), Color::black());
}

TEST_F(HoverWidgetTest, ButtonKeepsExactlyOneTrackingAreaOverItsCurrentBounds)
{
    button->makeConstraints([&](ConstraintMaker& make) {
        make.left().bottom().equalTo(window->contentView()).offset(10);
        make.width().equalTo(window->contentView()).multipliedBy(0.25);
        make.height().equalTo(30.0);
    });
    // Twenty resizes each lay the button out again; if each layout added a tracking area without
    // dropping the old one, more than one would be left.
    for (int step = 0; step < 20; ++step) {
        window->setContentSize({ 400.0 + step * 13, 300 });
        window->layoutIfNeeded();
    }
    // The last content width is 400 + 19 * 13 = 647, and a quarter of that is 161.75.
    EXPECT_EQ(button->frame().width(), (400 + 19 * 13) / 4.0);
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    auto area = button->trackingAreas().front();
    EXPECT_EQ(area->rect(), button->bounds());
    // The options are compared as raw bits; the base view below expects a different set.
    EXPECT_EQ(area->options(), 0x21u);
    EXPECT_EQ(area->owner(), button);
}

TEST_F(HoverWidgetTest, BaseViewTracksItsVisibleAreaAndKeepsReleases)
{
    auto parentReleases = 0;
    // A local view that counts the mouseUp calls reaching the parent, to show whether the base
    // view passes releases on.
    class ReleaseCounter : public View {
    public:
        explicit ReleaseCounter(int& count)
            : m_count(count)
        {
        }
        void mouseUp(const Event&) override { ++m_count; }

    private:
        int& m_count;
    };
    auto parent = create<ReleaseCounter>(parentReleases);
    parent->setFrame({ 100, 0, 200, 200 });
    auto base = create<ZRBaseView>(Rect { 0, 0, 200, 200 });
    parent->addSubview(base);
    window->contentView()->addSubview(parent);
    ui().settle();

    EXPECT_TRUE(base->wantsLayer());
    ASSERT_EQ(base->trackingAreas().size(), 1u);
    EXPECT_EQ(base->trackingAreas().front()->options(), 0x283u);
    EXPECT_FALSE(base->ignoreExitedEvent());

    ui().click(*base);
    EXPECT_TRUE(log().contains("ZR鼠标抬起"));
    // Zero releases at the parent means the base view handles the release itself and keeps it from
    // the responder chain.
    EXPECT_EQ(parentReleases, 0);
}

} // namespace
