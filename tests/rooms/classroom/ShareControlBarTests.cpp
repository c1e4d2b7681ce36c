/*
 * Two layout checks on the screen-share controls. The bottom strip view is flipped, so a child
 * placed at y = 0 sits against its top edge. A newly built share control bar is a dark panel with
 * no shadow and no visible title bar or window buttons, and it can be dragged by its background.
 */
#include "platform/ui/Button.h"
#include "shell/widgets/ShareCtrolView.h"
#include "rooms/classroom/ZRShareScreenControlBar.h"
#include "tests/platform/ui/UIFixture.h"

namespace {

class ShareControlBarTest : public UIFixture { };

TEST_F(ShareControlBarTest, TheBottomStripLaysItsSubviewsOutFromTheTop)
{
    auto window = makeWindow({ 100, 100, 300, 100 }, platform::WindowStyle::Borderless);
    auto strip = platform::create<ShareCtrolView>(platform::Rect { 0, 0, 300, 56 });
    window->contentView()->addSubview(strip);
    auto child = makeView({ 10, 0, 20, 20 });
    strip->addSubview(child);
    EXPECT_TRUE(strip->isFlipped());
    // Placed at y = 0, the child's top is the strip's top edge.
    auto inWindow = child->convertRectToView(child->bounds(), nullptr);
    EXPECT_EQ(inWindow.maxY(), strip->convertRectToView(strip->bounds(), nullptr).maxY());
    EXPECT_EQ(inWindow.minY(), 36);
}

TEST_F(ShareControlBarTest, ANewShareControlBarIsAnEmptyDarkFloatingPanelWithoutTitleBar)
{
    auto bar = ZRShareScreenControlBar::initShareScreenControlBar();
    EXPECT_EQ(bar->frame(), (platform::Rect {}));
    EXPECT_EQ(bar->styleMask(), 32907u);
    EXPECT_EQ(bar->level(), 1000);
    EXPECT_EQ(bar->collectionBehavior(), 514u);
    EXPECT_FALSE(bar->hasShadow());
    EXPECT_TRUE(bar->isMovableByWindowBackground());
    for (const auto& view : bar->frameView()->subviews())
        EXPECT_NE(view->className(), "NSTitlebarContainerView");
    for (auto kind : { platform::WindowButton::Close, platform::WindowButton::Miniaturize, platform::WindowButton::Zoom }) {
        auto button = bar->standardWindowButton(kind);
        // A button may be absent, or present but hidden; either passes.
        EXPECT_TRUE(!button || button->isHidden());
    }
    ASSERT_TRUE(bar->contentView()->layerIfAny());
    // 38/255 is the grey level on a 0-to-1 scale.
    EXPECT_EQ(bar->contentView()->layerIfAny()->backgroundColor(), platform::Color::grey(38.0 / 255));
}

} // namespace
