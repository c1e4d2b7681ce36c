/*
 * Checks that ShareStrip::confirmToggle attaches a sheet to the window that shows the start or
 * stop title with its question, and that answering the sheet runs exactly the matching callback.
 * Each case asks on the same window, reads the sheet's texts, then answers it with UIDriver. The
 * UI driver lives only between the process fixture's setup and teardown.
 */
#include "rooms/common/ShareStrip.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTypes.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

class ShareStripTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // The driver is created after the process fixture is up, and it is reset before that
        // fixture tears down, so it never outlives the process state it drives.
        ui.emplace();
    }
    void TearDown() override
    {
        ui.reset();
        ProcessFixture::TearDown();
    }
    // Every text a window shows, in view order.
    static void collectTexts(const View& view, std::vector<std::string>& texts)
    {
        // Only TextField views contribute text; the walk is depth first, so texts come in subview
        // order.
        if (auto field = dynamic_cast<const TextField*>(&view))
            texts.push_back(field->stringValue());
        for (const auto& subview : view.subviews())
            collectTexts(*subview, texts);
    }

    std::optional<UIDriver> ui;
};

TEST_F(ShareStripTest, TheShareQuestionAsksWhatThePressWillDoAndHandsOnTheAnswer)
{
    const struct {
        bool stopping;
        const char* title;
        const char* message;
        long answer;
        const char* heard;
    } cases[] = {
        { false, "ALERT_START_SHARE_SCREEN_TITLE", "ALERT_START_SHARE_SCREEN_MSG", ModalResponse::FirstButton, "confirmed" },
        { false, "ALERT_START_SHARE_SCREEN_TITLE", "ALERT_START_SHARE_SCREEN_MSG", ModalResponse::SecondButton, "cancelled" },
        { true, "ALERT_STOP_SHARE_SCREEN_TITLE", "ALERT_STOP_SHARE_SCREEN_MSG", ModalResponse::FirstButton, "confirmed" },
        { true, "ALERT_STOP_SHARE_SCREEN_TITLE", "ALERT_STOP_SHARE_SCREEN_MSG", ModalResponse::SecondButton, "cancelled" },
    };
    auto window = create<Window>(Rect { 200, 200, 1080, 680 }, WindowStyle::Titled);
    window->makeKeyAndOrderFront();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string heard;
        // Both callbacks write the same local by reference, so `heard` records whichever one the
        // answer triggered, or stays empty if neither ran.
        ShareStrip::confirmToggle(c.stopping, window->contentView(), [&] { heard = "confirmed"; }, [&] { heard = "cancelled"; });
        auto sheet = window->attachedSheet();
        ASSERT_TRUE(sheet);
        std::vector<std::string> texts;
        collectTexts(*sheet->contentView(), texts);
        const std::vector<std::string> asked { localized(c.title), localized(c.message) };
        // std::search asks for the title immediately followed by the message, so the two must be
        // adjacent texts in that order.
        EXPECT_TRUE(std::search(texts.begin(), texts.end(), asked.begin(), asked.end()) != texts.end())
            << "the sheet shows its own title and question";
        // The answer must be delivered to an attached sheet before the callback result is checked;
        // a false return stops this case.
        ASSERT_TRUE(ui->answerSheet(*window, c.answer));
        EXPECT_EQ(heard, c.heard);
    }
}

} // namespace
