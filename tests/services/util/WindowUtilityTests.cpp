/*
 * UI tests for the window helpers of the utility layer, run in a headless UI fixture with fixed
 * text metrics so that sizes can be predicted. They cover the two-choice alert sheet and which
 * callback each response runs, coloured button titles, the screen pickers driven by the shared
 * share-button point, and text measuring. The helper answer() shows a sheet, counts its buttons,
 * answers it through the UI driver and reports which callbacks ran.
 */
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextEngine.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/StringExtension.h"
#include "services/util/ZRTools.h"
#include "tests/platform/ui/UIFixture.h"

using namespace platform;

namespace {

class WindowUtilityTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // Fixed metrics keep measured sizes independent of installed fonts; the expected sizes
        // below follow from them.
        TextEngine::useFixedMetrics();
        window = makeWindow();
    }

    // Shows the question and returns which callbacks ran for `response`.
    std::string answer(const std::optional<std::string>& cancelTitle, long response)
    {
        std::string ran;
        ZRTools::alertMsg("Leave the lesson now?", "Leave", "OK", window->contentView(), cancelTitle,
            [&] { ran += "ok"; }, [&] { ran += "cancel"; });
        auto sheet = window->attachedSheet();
        EXPECT_TRUE(sheet);
        if (sheet) {
            // Reset on each call so that buttonsShown holds the count for the sheet just shown.
            buttonsShown = 0;
            for (const auto& view : sheet->contentView()->subviews())
                buttonsShown += std::dynamic_pointer_cast<Button>(view) ? 1 : 0;
            EXPECT_EQ(sheet->styleMask(), WindowStyle::Borderless);
        }
        // Answering ends the sheet; the tests check afterwards that it is detached.
        ui().answerSheet(*window, response);
        return ran;
    }

    std::shared_ptr<Window> window;
    int buttonsShown { 0 };
};

TEST_F(WindowUtilityTest, AlertCallsConfirmForTheFirstButtonAndCancelOtherwise)
{
    struct Case {
        std::optional<std::string> cancelTitle;
        long response;
        int buttons;
        std::string ran;
    };
    // A missing, empty or "<null>" cancel title gives a single button; only a real title adds the
    // second.
    const Case cases[] = {
        { std::nullopt, ModalResponse::FirstButton, 1, "ok" },
        { "", ModalResponse::FirstButton, 1, "ok" },
        { "<null>", ModalResponse::FirstButton, 1, "ok" },
        { "Cancel", ModalResponse::FirstButton, 2, "ok" },
        { "Cancel", ModalResponse::SecondButton, 2, "cancel" },
        // Closing the window ends the sheet without a button.
        { "Cancel", ModalResponse::Abort, 2, "cancel" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelTitle.value_or("(none)") + " / " + std::to_string(c.response));
        EXPECT_EQ(answer(c.cancelTitle, c.response), c.ran);
        EXPECT_EQ(buttonsShown, c.buttons);
        EXPECT_FALSE(window->attachedSheet());
    }
}

TEST_F(WindowUtilityTest, ButtonTitleTakesTheColourCentredAndKeepsItsFont)
{
    // Old titles of different lengths, the empty one included, must all be fully replaced.
    for (std::string oldTitle : { "a much longer old title", "ab", "" }) {
        SCOPED_TRACE(oldTitle);
        auto button = create<Button>();
        button->setFont(Font::named("PingFangSC-Medium", 15));
        button->setTitle(oldTitle);
        ZRTools::setButtonTitleColor(*button, "Join", Color::rgb255(255, 120, 0));
        auto title = button->attributedTitle();
        EXPECT_EQ(title.string(), "Join");
        EXPECT_EQ(button->title(), "Join");
        // The new title must be a single run that carries the colour, centred alignment and the
        // button's existing font.
        ASSERT_EQ(title.runs().size(), 1u);
        const auto& attributes = title.runs().front().attributes;
        EXPECT_EQ(attributes.foregroundColor, Color::rgb255(255, 120, 0));
        EXPECT_EQ(attributes.effectiveParagraph().alignment, TextAlignment::Center);
        EXPECT_EQ(attributes.effectiveFont(), Font::named("PingFangSC-Medium", 15));
    }
}

TEST_F(WindowUtilityTest, ScreenPickersFollowTheScreenListAndTheSharePoint)
{
    ui().setScreens({ { 0, 0, 1440, 900 }, { 1440, 0, 1920, 1080 }, { -1280, 0, 1280, 1024 } });
    EXPECT_EQ(ZRTools::getFirstScreen()->frame(), (Rect { 0, 0, 1440, 900 }));

    // The shared operation manager holds the share button's point, which the current-screen
    // pickers read.
    auto state = CROperationManager::shareManager();
    state->setAtScreenPointForShareBtn({ 2000, 500 });
    EXPECT_EQ(ZRTools::getCurrentWindowOnScreenFrame(), (Rect { 0, 0, 1440, 900 }));
    state->setAtScreenPointForShareBtn({ -100, 500 });
    EXPECT_EQ(ZRTools::getCurrentWindowOnScreenFrame(), (Rect { -1280, 0, 1280, 1024 }));
    // Left of every screen: the first one.
    state->setAtScreenPointForShareBtn({ -5000, 0 });
    EXPECT_EQ(ZRTools::getCurrentWindowOnScreen(), ZRTools::getFirstScreen());

    // With no screens, both pickers give null and the frame picker gives an empty rectangle.
    ui().setScreens({});
    EXPECT_FALSE(ZRTools::getFirstScreen());
    EXPECT_FALSE(ZRTools::getCurrentWindowOnScreen());
    EXPECT_EQ(ZRTools::getCurrentWindowOnScreenFrame(), Rect {});
}

TEST_F(WindowUtilityTest, TextIsMeasuredInLinesWithinTheGivenBox)
{
    Font font = Font::systemFont(10);
    // At these metrics "Hello" at 10 points measures 25 by 10, and the 11 characters of "Hello
    // world" measure 55 wide.
    EXPECT_EQ(stringSizeWithFont("Hello", font, { 100, 100 }), (Size { 25, 10 }));
    EXPECT_EQ(stringWidthWithFont("Hello world", font, 10), 55);
    // Within 30 points the two words take a line each.
    EXPECT_EQ(stringHeightWithFont("Hello world", font, 30), 20);
    // Empty text measures as zero size, not as one blank line.
    EXPECT_EQ(stringSizeWithFont("", font, { 100, 100 }), (Size {}));
}

} // namespace
