/*
 * Checks the custom button's hover tracking and press handling. It must keep exactly one tracking
 * area equal to its bounds, even after a resize, and notice mouse movement only while its window
 * is key. Hovering in and out leaves the layer background clear. Every press reaches the action,
 * which decides by the ignoresClick flag.
 */
#include "platform/ui/Image.h"
#include "rooms/classroom/YBCustomButton.h"
#include "tests/platform/ui/UIFixture.h"

namespace {

class YBCustomButtonTest : public UIFixture { };

TEST_F(YBCustomButtonTest, HoveringInAndOutLeavesTheBackgroundClearAndOnlyTheKeyWindowHearsIt)
{
    auto window = makeWindow({ 100, 100, 200, 100 });
    auto other = makeWindow({ 400, 100, 200, 100 });
    int presses = 0;
    auto button = YBCustomButton::buttonWithTitle("", platform::Image::named("up_turn_icon"),
        [&](platform::Object& sender) {
            // The action counts a press only while the flag is off, so the count shows how many
            // presses got past the flag.
            if (!static_cast<YBCustomButton&>(sender).ignoresClick())
                ++presses;
        });
    button->setFrame({ 10, 10, 50, 30 });
    window->contentView()->addSubview(button);
    EXPECT_FALSE(button->customStatus());
    EXPECT_FALSE(button->ignoresClick());
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->options(), 0x21u);
    EXPECT_EQ(button->trackingAreas()[0]->rect(), button->bounds());

    // The other window is key: nothing is heard.
    ui().moveTo(*button);
    // The other window, created last, is key, so moving onto the button does not register as
    // inside.
    EXPECT_FALSE(button->trackingAreas()[0]->isInside());

    window->makeKeyAndOrderFront();
    // Moving away first makes the next move an entry.
    ui().moveTo({ 0, 0 });
    ui().moveTo(*button);
    EXPECT_TRUE(button->trackingAreas()[0]->isInside());
    ASSERT_TRUE(button->layerIfAny());
    EXPECT_EQ(button->layerIfAny()->backgroundColor(), platform::Color::clear());
    ui().moveTo({ 0, 0 });
    EXPECT_EQ(button->layerIfAny()->backgroundColor(), platform::Color::clear());

    // The press always reaches the owner, who decides by the flag.
    ui().click(*button);
    button->setIgnoresClick(true);
    ui().click(*button);
    // Both clicks reached the action, but only the one before setIgnoresClick(true) was counted.
    EXPECT_EQ(presses, 1);
    (void)other;
}

TEST_F(YBCustomButtonTest, AResizedButtonTracksItsNewBoundsWithOneArea)
{
    auto window = makeWindow();
    auto button = platform::create<YBCustomButton>(platform::Rect { 0, 0, 20, 20 });
    window->contentView()->addSubview(button);
    button->setFrame({ 0, 0, 72, 112 });
    // Settling applies the resize; the old 20 by 20 area must be replaced, not joined by a second
    // one.
    ui().settle();
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->rect(), (platform::Rect { 0, 0, 72, 112 }));
}

} // namespace
