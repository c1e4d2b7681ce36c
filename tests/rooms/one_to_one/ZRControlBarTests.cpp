/*
 * Checks the one-to-one room's bottom control bar: button placement in its normal layout and in
 * the three share-screen relayouts, forwarding of each press to its delegate, and the images,
 * titles and colours set by the status operations. open builds a window of a chosen width, pins a
 * 56 point bar to its bottom and attaches a recording delegate; SetUp opens one 1000 wide.
 * visibleSpans lays the window out and reads the horizontal span of each visible button in a fixed
 * order, also checking that each fills the strip's height, and expectSpans compares those spans by
 * name and edges. The recorder logs each delegate call with the button it came with, so tests
 * check both which operation fired and from which button.
 */
#include "rooms/one_to_one/ZRControlBar.h"

#include "platform/foundation/Localization.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/one_to_one/ZRControlBarDelegate.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/one_to_one/OneToOneFixture.h"

#include <string>
#include <vector>

using namespace platform;

namespace {

// Delegate double: each override records the operation name and the address of the button passed
// in, which the press test compares with the bar's own button.
struct RecordingBarRoom : ZRControlBarDelegate {
    std::vector<std::pair<std::string, ZRBaseButton*>> presses;
    void record(const char* name, ZRBaseButton& button) { presses.emplace_back(name, &button); }
    void muteEvent(ZRBaseButton& b) override { record("muteEvent", b); }
    void localVideoSwitchEvent(ZRBaseButton& b) override { record("localVideoSwitchEvent", b); }
    void videoSelectorEvent(ZRBaseButton& b) override { record("videoSelectorEvent", b); }
    void micSelectorEvent(ZRBaseButton& b) override { record("micSelectorEvent", b); }
    void shutRemoteVideoEvent(ZRBaseButton& b) override { record("shutRemoteVideoEvent", b); }
    void localVolumeEvent(ZRBaseButton& b) override { record("localVolumeEvent", b); }
    void shareScreenEvent(ZRBaseButton& b) override { record("shareScreenEvent", b); }
    void localLayoutEvent(ZRBaseButton& b) override { record("localLayoutEvent", b); }
    void finishClassEvent(ZRBaseButton& b) override { record("finishClassEvent", b); }
    void baiBanEvent(ZRBaseButton& b) override { record("baiBanEvent", b); }
};

class ZRControlBarTest : public OneToOneFixture {
protected:
    void SetUp() override
    {
        OneToOneFixture::SetUp();
        open(1000);
    }

    // A window `width` wide whose bottom 56 points hold the bar.
    void open(double width)
    {
        // Calling open again replaces window, bar and room, so later checks in a test see only the
        // newest bar.
        window = makeWindow({ 50, 50, width, 300 });
        bar = create<ZRControlBar>();
        room = std::make_shared<RecordingBarRoom>();
        bar->setDelegate(room);
        auto content = window->contentView();
        content->addSubview(bar);
        // Left, right and bottom follow the content view, so the bar is as wide as the window and
        // the width-dependent spans scale with it.
        bar->makeConstraints([&](ConstraintMaker& make) {
            make.left().right().bottom().equalTo(content);
            make.height().equalTo(56.0);
        });
        // Layout is forced here so frames are valid before the first read.
        window->layoutIfNeeded();
    }

    struct Span {
        const char* name;
        double from, to;
    };
    // Visible buttons, each with its horizontal span in the strip.
    std::vector<Span> visibleSpans()
    {
        window->layoutIfNeeded();
        // The order of this list sets the order of the returned spans, independent of x position.
        const std::pair<const char*, std::shared_ptr<ZRBaseButton>> buttons[] = { { "microphone", bar->buttonMute() },
            { "microphone menu", bar->localMicSelector() }, { "camera", bar->localVideoSwitch() },
            { "camera menu", bar->localVideoSelector() }, { "layout", bar->localLayoutBtn() },
            { "share", bar->shareScreenBtn() }, { "volume", bar->localVolumeBtn() },
            { "whiteboard", bar->baibanBtn() }, { "remote videos", bar->shutRemoteVideoBtn() },
            { "clock", bar->timeTipsButton() }, { "finish", bar->finishClassBtn() } };
        std::vector<Span> spans;
        for (const auto& [name, button] : buttons) {
            // Hidden buttons are left out, so a relayout that hides buttons shortens the list.
            if (button->isHidden())
                continue;
            Rect frame = frameIn(*button, *bar->bottomView());
            // Every visible button must sit at the bottom of the strip and fill its 56 point
            // height.
            EXPECT_EQ(frame.y(), 0) << name;
            EXPECT_EQ(frame.height(), 56) << name;
            spans.push_back({ name, frame.minX(), frame.maxX() });
        }
        return spans;
    }

    static void expectSpans(const std::vector<Span>& actual, const std::vector<Span>& expected)
    {
        // ASSERT stops on a count mismatch before the loop indexes past the shorter vector.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_STREQ(actual[i].name, expected[i].name);
            EXPECT_EQ(actual[i].from, expected[i].from);
            EXPECT_EQ(actual[i].to, expected[i].to);
        }
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ZRControlBar> bar;
    std::shared_ptr<RecordingBarRoom> room;
};

TEST_F(ZRControlBarTest, NormalLayoutAndTheThreeShareRelayouts)
{
    const double W = 1000;
    // With W 1000 the middle group runs from 334 to 666, W/2 - 166 to W/2 + 166, split at 500
    // between share and volume; the finish button keeps a 16 point margin, ending at 984, and the
    // clock ends 20 points left of it at 874.
    const std::vector<Span> normal = { { "microphone", 16, 72 }, { "microphone menu", 72, 102 },
        { "camera", 115, 171 }, { "camera menu", 171, 201 }, { "layout", W / 2 - 166, W / 2 - 88 },
        { "share", W / 2 - 88, W / 2 }, { "volume", W / 2, W / 2 + 74 }, { "remote videos", W / 2 + 74, W / 2 + 166 },
        { "clock", W - 236, W - 126 }, { "finish", W - 106, W - 16 } };
    expectSpans(visibleSpans(), normal);
    EXPECT_EQ(frameIn(*bar->bottomView(), *bar), (Rect { 0, 0, W, 56 }));

    // The passive share relayout hides camera, camera menu, layout, share and remote-video buttons
    // and moves volume straight after the microphone menu at 102.
    bar->passiveUpdateLayoutForShareScreen();
    expectSpans(visibleSpans(),
        { { "microphone", 16, 72 }, { "microphone menu", 72, 102 }, { "volume", 102, 176 },
            { "clock", W - 236, W - 126 }, { "finish", W - 106, W - 16 } });

    // Ending the share must restore the exact normal spans.
    bar->resetUpdateLayoutForEndShareScreen();
    expectSpans(visibleSpans(), normal);

    // The sharer's strip window is 656 wide: the row fits it without the
    // remote-video button running into the clock.
    open(656);
    bar->activeUpdateLayoutForShareScreen();
    // The right side is measured from 656: finish from 656 - 106 to 656 - 16, the 110 wide clock
    // ending 20 before it, and the remote-video button ending at 420 exactly where the clock
    // starts.
    expectSpans(visibleSpans(),
        { { "microphone", 16, 72 }, { "microphone menu", 72, 102 }, { "share", 110, 198 }, { "volume", 198, 272 },
            { "whiteboard", 272, 328 }, { "remote videos", 328, 420 }, { "clock", 420, 530 },
            { "finish", 550, 640 } });

    bar->resetUpdateLayoutForEndShareScreen();
    // The whiteboard shows only in the active share layout; after reset the ten buttons of the
    // normal layout are visible again.
    EXPECT_TRUE(bar->baibanBtn()->isHidden());
    EXPECT_EQ(visibleSpans().size(), 10u);
}

TEST_F(ZRControlBarTest, EveryPressGoesToTheRoomWithItsButton)
{
    const std::pair<std::shared_ptr<ZRBaseButton>, const char*> rows[] = {
        { bar->buttonMute(), "muteEvent" },
        { bar->localVideoSwitch(), "localVideoSwitchEvent" },
        { bar->localVideoSelector(), "videoSelectorEvent" },
        { bar->localMicSelector(), "micSelectorEvent" },
        { bar->shutRemoteVideoBtn(), "shutRemoteVideoEvent" },
        { bar->localVolumeBtn(), "localVolumeEvent" },
        { bar->shareScreenBtn(), "shareScreenEvent" },
        { bar->localLayoutBtn(), "localLayoutEvent" },
        { bar->finishClassBtn(), "finishClassEvent" },
    };
    // Each row clears the log first, so exactly one call carrying the same button object is
    // expected per click.
    for (const auto& [button, operation] : rows) {
        SCOPED_TRACE(operation);
        room->presses.clear();
        ui().click(*button);
        ASSERT_EQ(room->presses.size(), 1u);
        EXPECT_EQ(room->presses[0].first, operation);
        EXPECT_EQ(room->presses[0].second, button.get());
    }
    // The clock does nothing; the whiteboard is pressed while the local user shares.
    room->presses.clear();
    ui().click(*bar->timeTipsButton());
    EXPECT_TRUE(room->presses.empty());
    // The whiteboard is visible only in the active share layout, so the bar is switched to it and
    // settled before the click.
    bar->activeUpdateLayoutForShareScreen();
    ui().settle();
    ui().click(*bar->baibanBtn());
    ui().click(*bar->finishClassBtn());
    ASSERT_EQ(room->presses.size(), 2u);
    EXPECT_EQ(room->presses[0].first, "baiBanEvent");
    EXPECT_EQ(room->presses[1].first, "finishClassEvent");

    // A disabled camera menu takes no press; without a room a press is dropped.
    bar->resetUpdateLayoutForEndShareScreen();
    ui().settle();
    // false disables the camera menu, so the click below must not reach the delegate.
    bar->updateLocalVideoSelectorStatus(false);
    room->presses.clear();
    ui().click(*bar->localVideoSelector());
    EXPECT_TRUE(room->presses.empty());
    bar->updateLocalVideoSelectorStatus(true);
    // The fixture drops its reference to the recorder; the next click carries no expectation
    // beyond completing.
    room.reset();
    ui().click(*bar->localVideoSelector());
}

TEST_F(ZRControlBarTest, StatusOperationsSetImageAndTitle)
{
    struct Row {
        const char* name;
        std::function<void(bool)> update;
        std::shared_ptr<ZRBaseButton> button;
        const char* imageOn;
        const char* titleOn;
        const char* imageOff;
        const char* titleOff;
    };
    // Each update is called with true and then false; the first image and title pair is expected
    // after true, the second after false, and titles are compared through localized.
    const Row rows[] = {
        { "microphone", [&](bool on) { bar->updateLocalAudioMuteStatus(on); }, bar->buttonMute(), "local_mute_icon",
            "VIDEO_MUTE_BUTTON_TITLE", "local_no_mute_icon", "VIDEO_UNMUTE_BUTTON_TITLE" },
        { "camera", [&](bool on) { bar->updateLocalVideoDisplayStatus(on); }, bar->localVideoSwitch(),
            "local_video_enable_icon", "VIDEO_DISABLE_VIEW_TITLE", "local_video_disable_icon",
            "VIDEO_OPEN_VIEW_TITLE" },
        { "remote videos", [&](bool off) { bar->updateStreamVideoMuteStatus(off); }, bar->shutRemoteVideoBtn(),
            "disable_remote_icon", "VIDEO_OPEN_REMOTE_VIEW_TITLE", "enable_remote_icon",
            "VIDEO_SHUT_REMOTE_VIEW_TITLE" },
        { "share", [&](bool sharing) { bar->updateShareVideoStatus(sharing); }, bar->shareScreenBtn(),
            "stop_share_screen_icon", "VIDEO_STOP_SHARE_SCREEN_TITLE", "share_screen_icon",
            "VIDEO_SHARE_VIEW_TITLE" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.update(true);
        EXPECT_EQ(imageName(row.button->image()), row.imageOn);
        EXPECT_EQ(row.button->title(), localized(row.titleOn));
        row.update(false);
        EXPECT_EQ(imageName(row.button->image()), row.imageOff);
        EXPECT_EQ(row.button->title(), localized(row.titleOff));
    }
}

TEST_F(ZRControlBarTest, ClockShowsItsStatus)
{
    EXPECT_EQ(bar->timeTipsButton()->title(), localized("CLASS_DOING_TIME_TITLE"));
    // In the "us" language the clock's time text is padded with eight leading spaces; elsewhere it
    // has none.
    const std::string spaces = localized("GLOBAL_APP_LANGUAGE") == "us" ? "        " : "";
    struct Row {
        std::int64_t number, status;
        std::string title;
        const char* image;
        Color colour;
    };
    // Statuses 1 and 4 format the number into a localized title, the others show it as
    // hours:minutes:seconds, so 3725 becomes 01:02:05 and 61 becomes 00:01:01; statuses 0 and 7
    // get the same grey text as 2, and only status 1 shows the gray point.
    const Row rows[] = {
        { 5, 1, formatText(localized("CLASS_DOING_TIME_TITLE"), { "5" }), "gray_point", Color::rgb255(3, 213, 42) },
        { 3725, 2, spaces + "01:02:05", "green_point", Color::grey(190.0 / 255) },
        { 3725, 3, spaces + "01:02:05", "green_point", Color::rgb255(229, 57, 59) },
        { 4, 4, formatText(localized("CLASS_END_TIME_TITLE"), { "4" }), "green_point", Color::rgb255(229, 57, 59) },
        { 61, 0, spaces + "00:01:01", "green_point", Color::grey(190.0 / 255) },
        { 61, 7, spaces + "00:01:01", "green_point", Color::grey(190.0 / 255) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        bar->updateTimeInfoAndStatus(row.number, row.status);
        EXPECT_EQ(bar->timeTipsButton()->title(), row.title);
        EXPECT_EQ(imageName(bar->timeTipsButton()->image()), row.image);
        auto title = bar->timeTipsButton()->attributedTitle();
        ASSERT_FALSE(title.runs().empty());
        // The colour is read from the first run of the attributed title, so the check covers the
        // start of the text.
        EXPECT_EQ(title.runs().front().attributes.effectiveColor(), row.colour);
    }
}

} // namespace
