/*
 * Checks that the control bar's status functions put the expected picture, title and title colour
 * on a button, and that the bar's button factories make each kind with its own position, font and
 * look. The fixture hands every test fixed English titles and one shared button. The clock cases
 * switch the process-wide language, so TearDown sets it back. ButtonLook::of reads the picture
 * name, title and colour off a button so a case can compare all three at once.
 */
#include "platform/foundation/Localization.h"
#include "rooms/common/ControlBarButtons.h"
#include "rooms/common/ControlBarStatus.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/platform/ui/UIFixture.h"
#include "tests/rooms/support/ButtonLook.h"

namespace {

using namespace ControlBarStatus;
namespace Colors = ControlBarColors;

class ControlBarStatusTest : public UIFixture {
protected:
    // The clock test leaves the shared localization in whichever language its last case set
    // ("zh"), so it is set back to "en" here before later tests run.
    void TearDown() override
    {
        platform::Localization::shared().setLanguage("en");
        UIFixture::TearDown();
    }

    // Fixed titles, so the expected strings do not depend on localized text; the two clock
    // templates take one number through "%ld".
    static ControlBarTitles titles()
    {
        ControlBarTitles made;
        made.muteButtonTitle = "Mute";
        made.unMuteButtonTitle = "Unmute";
        made.enableVideoButtonTitle = "Start Video";
        made.disableVideoButtonTitle = "Stop Video";
        made.shareScreenButtonTitle = "Share";
        made.stopShareScreenButtonTitle = "Stop Share";
        made.shutRemoteButtonTitle = "Close Remote";
        made.openRemoteButtonTitle = "Open Remote";
        made.classDoingTipsTitle = "Starts in %ld min";
        made.classEndTipsTitle = "Closes in %ld min";
        return made;
    }

    // One button serves every case in a test, so each show call must set both the picture and the
    // title or a case would pass on the one before it.
    std::shared_ptr<ZRBaseButton> button = ControlBarButtons::titled("x", "local_mute_icon", [](platform::Object&) { });
};

TEST_F(ControlBarStatusTest, EachStateShowsItsPictureAndTitleInTheBarsGrey)
{
    using Show = void (*)(ZRBaseButton&, const ControlBarTitles&, bool);
    // Each case pairs a status function with its on flag; for the remote and share buttons, on
    // shows the title that undoes the state ("Open Remote", "Stop Share").
    struct Case {
        Show show;
        bool on;
        ButtonLook expected;
    } cases[] = {
        { showLocalAudioMute, true, { "local_mute_icon", "Mute", Colors::title() } },
        { showLocalAudioMute, false, { "local_no_mute_icon", "Unmute", Colors::title() } },
        { showLocalVideoDisplay, true, { "local_video_enable_icon", "Stop Video", Colors::title() } },
        { showLocalVideoDisplay, false, { "local_video_disable_icon", "Start Video", Colors::title() } },
        { showStreamVideoMute, true, { "disable_remote_icon", "Open Remote", Colors::title() } },
        { showStreamVideoMute, false, { "enable_remote_icon", "Close Remote", Colors::title() } },
        { showShareVideo, true, { "stop_share_screen_icon", "Stop Share", Colors::title() } },
        { showShareVideo, false, { "share_screen_icon", "Share", Colors::title() } },
    };
    for (const auto& c : cases) {
        c.show(*button, titles(), c.on);
        EXPECT_EQ(ButtonLook::of(*button), c.expected);
    }
}

TEST_F(ControlBarStatusTest, TheClockShowsEachStatus)
{
    // English running and ending-soon titles are led by these eight spaces; Chinese ones are not,
    // and neither is the overrun title.
    const std::string spaces(8, ' ');
    struct Case {
        const char* language;
        std::int64_t number, status;
        ButtonLook expected;
    } cases[] = {
        { "en", 5, ClockBeforeStart, { "gray_point", "Starts in 5 min", Colors::clockGreen() } },
        { "en", 3725, ClockRunning, { "green_point", spaces + "01:02:05", Colors::clock() } },
        { "zh", 3725, ClockRunning, { "green_point", "01:02:05", Colors::clock() } },
        { "en", 3725, ClockEndingSoon, { "green_point", spaces + "01:02:05", Colors::red() } },
        { "zh", 59, ClockEndingSoon, { "green_point", "00:00:59", Colors::red() } },
        // The overrun never takes the spaces.
        { "en", 3, ClockOverrun, { "green_point", "Closes in 3 min", Colors::red() } },
        // Unknown statuses read as running.
        { "en", 61, 0, { "green_point", spaces + "00:01:01", Colors::clock() } },
        { "zh", 61, 7, { "green_point", "00:01:01", Colors::clock() } },
    };
    // The clock starts out showing its template unformatted; showClock replaces title, picture and
    // colour on every call.
    auto clock = ControlBarButtons::clock("Starts in %ld min", [](platform::Object&) { });
    for (const auto& c : cases) {
        // The language is read when the title is made, so it has to be set before showClock.
        platform::Localization::shared().setLanguage(c.language);
        showClock(*clock, c.number, c.status, titles());
        EXPECT_EQ(ButtonLook::of(*clock), c.expected) << c.language << " " << c.status;
    }
}

TEST_F(ControlBarStatusTest, TheBarsButtonKindsAreMadeAlike)
{
    auto titled = ControlBarButtons::titled("Layout", "local_layout_icon", [](platform::Object&) { });
    EXPECT_EQ(titled->imagePosition(), platform::ImagePosition::ImageAbove);
    EXPECT_TRUE(titled->imageHugsTitle());
    EXPECT_EQ(titled->buttonType(), platform::ButtonType::MomentaryChange);
    EXPECT_EQ(titled->bezelStyle(), 5);
    EXPECT_FALSE(titled->isBordered());
    EXPECT_EQ(titled->font(), platform::Font::named("PingFangSC-Medium", 11));
    EXPECT_EQ(ButtonLook::of(*titled), (ButtonLook { "local_layout_icon", "Layout", Colors::title() }));

    auto arrow = ControlBarButtons::menuArrow([](platform::Object&) { });
    EXPECT_EQ(arrow->imagePosition(), platform::ImagePosition::ImageOnly);
    EXPECT_EQ(arrow->image()->name(), "local_arrow_icon");
    EXPECT_EQ(arrow->title(), "");

    // The finish button has no picture, which ButtonLook shows as an empty name, and the bar's red
    // title.
    auto finish = ControlBarButtons::finish("End", [](platform::Object&) { });
    EXPECT_EQ(finish->font(), platform::Font::named("PingFangSC-Medium", 15));
    EXPECT_EQ(ButtonLook::of(*finish), (ButtonLook { "", "End", Colors::red() }));

    // Before its first showClock, the clock shows the raw template with the grey point in the
    // clock colour.
    auto clock = ControlBarButtons::clock("%ld", [](platform::Object&) { });
    EXPECT_EQ(clock->imagePosition(), platform::ImagePosition::ImageRight);
    EXPECT_EQ(clock->font(), platform::Font::named("PingFangSC-Regular", 13));
    EXPECT_EQ(ButtonLook::of(*clock), (ButtonLook { "gray_point", "%ld", Colors::clock() }));
}

} // namespace
