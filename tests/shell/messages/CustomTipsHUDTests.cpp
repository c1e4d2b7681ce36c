/*
 * Tests the timed tips overlay: a message shown for a number of seconds fills the key window's
 * content with an overlay that draws a centred dark box with the text. The fixture uses fixed text
 * metrics and an 800 by 600 window so that sizes and positions can be predicted, and shownOverlays
 * lists the visible overlays in that window. A newer message replaces the older one, and only the
 * newer message's timer ends the display. The services layer's timed messages reach the overlay
 * only after it is installed as their presenter.
 */
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/TextEngine.h"
#include "services/api/TimedMessage.h"
#include "shell/messages/CustomTipsHUD.h"
#include "shell/messages/OverlayView.h"
#include "tests/platform/ui/UIFixture.h"

using namespace platform;

namespace {

class CustomTipsHUDTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        TextEngine::useFixedMetrics();
        window = makeWindow({ 100, 100, 800, 600 });
    }

    // The overlays in the key window's content, as a person sees them.
    std::vector<std::shared_ptr<OverlayView>> shownOverlays() const
    {
        std::vector<std::shared_ptr<OverlayView>> shown;
        for (const auto& view : window->contentView()->subviews())
            if (auto overlay = std::dynamic_pointer_cast<OverlayView>(view); overlay && !overlay->isHidden())
                shown.push_back(overlay);
        return shown;
    }

    std::shared_ptr<Window> window;
};

TEST_F(CustomTipsHUDTest, MessageFillsTheKeyWindowWithACentredBoxForItsDuration)
{
    CustomTipsHUD::showWaitingWithTitle("Hello", 3);
    // Settling runs pending UI work so the overlay is attached before it is looked up.
    ui().settle();
    auto shown = shownOverlays();
    ASSERT_EQ(shown.size(), 1u);
    auto overlay = shown.front();
    EXPECT_EQ(overlay->frame(), (Rect { 0, 0, 800, 600 }));
    EXPECT_EQ(overlay->labelString(), "Hello");
    // "Hello" at 16 points measures 40 by 16; the box is 50 points larger.
    EXPECT_EQ(overlay->labelSize(), (Size { 90, 66 }));

    RecordingPainter painter;
    overlay->draw(painter, overlay->bounds());
    auto fills = painter.commandsOf(RecordingPainter::Command::Kind::FillPath);
    ASSERT_EQ(fills.size(), 1u);
    // The 90 by 66 box is centred in 800 by 600: (800 - 90) / 2 = 355 and (600 - 66) / 2 = 267.
    EXPECT_EQ(fills[0].rect, (Rect { 355, 267, 90, 66 }));
    EXPECT_EQ(fills[0].color, Color::black().withAlpha(0.8));
    auto texts = painter.commandsOf(RecordingPainter::Command::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Hello");
    // The text sits 25 points inside the box: 355 + 25 = 380 and 267 + 25 = 292.
    EXPECT_EQ(texts[0].rect, (Rect { 380, 292, 40, 16 }));

    // The overlay lasts exactly the three seconds: it is still up a millisecond before and is gone
    // and detached at three.
    advance(2.999);
    EXPECT_EQ(shownOverlays().size(), 1u);
    advance(0.001);
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_TRUE(window->contentView()->subviews().empty());
}

TEST_F(CustomTipsHUDTest, LongMessageWrapsWithinTheMessageWidth)
{
    // Four of these 72-point words fit within the 360 points of the table.
    std::string words;
    for (int i = 0; i < 10; ++i)
        words += i ? " abcdefghi" : "abcdefghi";
    CustomTipsHUD::showWaitingWithTitle(words, 3);
    ui().settle();
    auto overlay = CustomTipsHUD::heldOverlay();
    ASSERT_TRUE(overlay);
    // Five words would need 5 * 72 + 4 * 8 = 392 points, so the ten words wrap as four, four and
    // two: three lines of 16, plus 50 in each direction.
    EXPECT_EQ(overlay->labelSize(), (Size { 4 * 72 + 3 * 8 + 50, 3 * 16 + 50 }));
}

TEST_F(CustomTipsHUDTest, WithoutKeyWindowNothingIsShownAndTheStopStillRuns)
{
    window->orderOut();
    ASSERT_FALSE(Application::shared().keyWindow());
    CustomTipsHUD::showWaitingWithTitle("nobody sees this", 3);
    ui().settle();
    // The overlay is still created and held, just never attached to a window.
    auto overlay = CustomTipsHUD::heldOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->superview());
    advance(3);
    // When the time is up, the held overlay is dropped and no longer marked as an overlay.
    EXPECT_FALSE(CustomTipsHUD::heldOverlay());
    EXPECT_FALSE(overlay->isOverlay());
}

TEST_F(CustomTipsHUDTest, LaterMessageReplacesEarlierAndKeepsItsOwnTime)
{
    CustomTipsHUD::showWaitingWithTitle("first", 3);
    ui().settle();
    advance(2);
    CustomTipsHUD::showWaitingWithTitle("second", 3);
    ui().settle();
    auto shown = shownOverlays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->labelString(), "second");
    // The first overlay is removed from the view, not just hidden.
    EXPECT_EQ(window->contentView()->subviews().size(), 1u);

    // The first message's time is up at 3 s; it must not end the second.
    advance(1);
    ASSERT_EQ(shownOverlays().size(), 1u);
    EXPECT_EQ(shownOverlays().front()->labelString(), "second");
    // The second message, shown at 2 s, ends at 5 s.
    advance(2);
    EXPECT_TRUE(shownOverlays().empty());
}

TEST_F(CustomTipsHUDTest, ServicesTimedMessagesShowThroughTheHUDOnceInstalled)
{
    // Before a presenter is installed, timed messages are only logged.
    TimedMessage::show("before", 3);
    ui().settle();
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_TRUE(log().contains("before"));

    CustomTipsHUD::installAsTimedMessagePresenter();
    TimedMessage::show("Could not connect to the server.", 3);
    ui().settle();
    auto shown = shownOverlays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->labelString(), "Could not connect to the server.");
    advance(3);
    EXPECT_TRUE(shownOverlays().empty());
}

} // namespace
