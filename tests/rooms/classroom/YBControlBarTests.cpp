/*
 * Exercises the classroom control bar hosted by the fixture. It covers which buttons exist for
 * each stored identity and share permission, and their titles, images and colours in English and
 * Chinese. It checks how each press reaches the delegate, and how enabling, device availability
 * and status updates change the buttons. It also covers the finish button's choice between
 * stopping a local share and finishing, the clock text, and which microphone images carry a slash.
 * A recording delegate captures every forwarded operation together with the pressed button.
 */
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"
#include "rooms/common/ControlBarColors.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "tests/rooms/classroom/ControlBarFixture.h"
#include "tests/rooms/support/ButtonLook.h"

#include <functional>
#include <vector>

namespace {

using Getter = std::shared_ptr<ZRBaseButton> (YBControlBar::*)();
namespace Colors = ControlBarColors;

// Writes down every press it hears: the operation and the button.
class RecordingDelegate : public YBControlBarDelegate {
public:
    // One forwarded press. The button is kept as an address only to compare identity with the
    // bar's own button.
    struct Heard {
        std::string operation;
        const ZRBaseButton* button;
        // Defaulted equality compares both the operation and the button address, so the right
        // operation arriving with a different button still fails.
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;

    // Each override records its own name, so the recorded name shows which delegate method the bar
    // called.
    void allMuteEvent(ZRBaseButton& b) override { heard.push_back({ "allMuteEvent", &b }); }
    void allUnmuteBtn(ZRBaseButton& b) override { heard.push_back({ "allUnmuteBtn", &b }); }
    void muteEvent(ZRBaseButton& b) override { heard.push_back({ "muteEvent", &b }); }
    void localVideoSwitchEvent(ZRBaseButton& b) override { heard.push_back({ "localVideoSwitchEvent", &b }); }
    void videoSelectorEvent(ZRBaseButton& b) override { heard.push_back({ "videoSelectorEvent", &b }); }
    void micSelectorEvent(ZRBaseButton& b) override { heard.push_back({ "micSelectorEvent", &b }); }
    void shutRemoteVideoEvent(ZRBaseButton& b) override { heard.push_back({ "shutRemoteVideoEvent", &b }); }
    void localVolumeEvent(ZRBaseButton& b) override { heard.push_back({ "localVolumeEvent", &b }); }
    void shareScreenEvent(ZRBaseButton& b) override { heard.push_back({ "shareScreenEvent", &b }); }
    void localLayoutEvent(ZRBaseButton& b) override { heard.push_back({ "localLayoutEvent", &b }); }
    void finishClassEvent(ZRBaseButton& b) override { heard.push_back({ "finishClassEvent", &b }); }
    void baiBanEvent(ZRBaseButton& b) override { heard.push_back({ "baiBanEvent", &b }); }
};

class YBControlBarTest : public ControlBarFixture {
protected:
    // True when the part is anywhere inside the hosted bar's view tree, which is how tests tell
    // whether a button was added for this account.
    bool inBar(const std::shared_ptr<platform::View>& part) { return part->isDescendantOf(*bar); }
    // The title's text and colour as the room sees it.
    static std::string title(const std::shared_ptr<ZRBaseButton>& button) { return button->attributedTitle().string(); }

    std::shared_ptr<RecordingDelegate> listener = std::make_shared<RecordingDelegate>();
};

TEST_F(YBControlBarTest, ButtonsFollowTheIdentityAndTheStoredPermission)
{
    // identity and share are what account() stores. teacherPair expects the mute-all pair and its
    // separator lines; sharing expects the share and whiteboard buttons.
    struct Case {
        const char* identity;
        std::optional<std::string> share;
        bool teacherPair;
        bool sharing;
    } cases[] = {
        { "1", "1", true, true },
        { "1", "0", true, false },
        { "0", "1", false, true },
        { "0", "", false, false },
        { "3", "1", false, true },
        { "3", std::nullopt, false, false },
        { "0", "2", false, false },
        { "", "1", false, true }, // no identity reads as a student
    };
    // Per the table, only identity "1" gets the mute-all pair, and only a share value of "1" adds
    // sharing, whatever the identity; "2", "0", empty and missing all leave it out.
    for (const auto& c : cases) {
        account(c.identity, c.share);
        hostBar();
        // Labels failures with the identity and the share value, printing "(missing)" when nothing
        // was stored.
        SCOPED_TRACE(std::string(c.identity) + " / " + c.share.value_or("(missing)"));
        EXPECT_EQ(bar->isShareScreen(), c.sharing);
        for (auto getter : { &YBControlBar::finishClassBtn, &YBControlBar::timeTipsButton, &YBControlBar::buttonMute,
                 &YBControlBar::localMicSelector, &YBControlBar::localVideoSwitch, &YBControlBar::localVideoSelector,
                 &YBControlBar::localLayoutBtn, &YBControlBar::localVolumeBtn, &YBControlBar::shutRemoteVideoBtn })
            EXPECT_TRUE(inBar((*bar.*getter)()));
        EXPECT_EQ(inBar(bar->allMuteBtn()), c.teacherPair);
        EXPECT_EQ(inBar(bar->allUnmuteBtn()), c.teacherPair);
        EXPECT_EQ(inBar(bar->leftLineView()), c.teacherPair);
        EXPECT_EQ(inBar(bar->rightLineView()), c.teacherPair);
        EXPECT_EQ(inBar(bar->shareScreenBtn()), c.sharing);
        EXPECT_EQ(inBar(bar->baibanBtn()), c.sharing);
        // The whiteboard button is added for sharers but always starts hidden.
        EXPECT_TRUE(bar->baibanBtn()->isHidden());
        // Closes the window that hosted this case's bar before the next case hosts its own.
        window->close();
    }
}

TEST_F(YBControlBarTest, TitlesImagesAndFlagsAtCreationInBothLanguages)
{
    struct Case {
        Getter button;
        const char* key;
        const char* image;
        platform::Color color;
    } cases[] = {
        { &YBControlBar::buttonMute, "VIDEO_MUTE_BUTTON_TITLE", "local_mute_icon", Colors::title() },
        { &YBControlBar::localVideoSwitch, "VIDEO_DISABLE_VIEW_TITLE", "local_video_enable_icon", Colors::title() },
        { &YBControlBar::localLayoutBtn, "VIDEO_LAYOUT_VIEW_TITLE", "local_layout_icon", Colors::title() },
        { &YBControlBar::shareScreenBtn, "VIDEO_SHARE_VIEW_TITLE", "share_screen_icon", Colors::title() },
        { &YBControlBar::localVolumeBtn, "VIDEO_VOLUME_VIEW_TITLE", "local_volume_icon", Colors::title() },
        { &YBControlBar::shutRemoteVideoBtn, "VIDEO_SHUT_REMOTE_VIEW_TITLE", "enable_remote_icon", Colors::title() },
        { &YBControlBar::baibanBtn, "VIDEO_SHARE_WHITEBOARD_TITLE", "baiban_icon", Colors::title() },
        { &YBControlBar::allMuteBtn, "VIDEO_ALL_MUTE_BUTTON_TITLE", "allmute_audio_icon", Colors::title() },
        { &YBControlBar::allUnmuteBtn, "VIDEO_ALL_UNMUTE_BUTTON_TITLE", "no_allmute_audio_icon", Colors::title() },
        { &YBControlBar::timeTipsButton, "CLASS_DOING_TIME_TITLE", "gray_point", Colors::clock() },
        { &YBControlBar::finishClassBtn, "CLOSE_ClASS_BUTTON_TITLE", "", Colors::red() },
    };
    // Identity "1" with share "1" hosts every button, so each table entry is present in both
    // languages.
    account("1", "1");
    for (const char* language : { "en", "zh" }) {
        platform::Localization::shared().setLanguage(language);
        hostBar();
        for (const auto& c : cases) {
            auto expected = platform::localized(c.key);
            // A lookup that returns the key itself means the language has no text, so this keeps
            // the expectation from merely echoing the key.
            EXPECT_NE(expected, c.key) << language << ": no text for " << c.key;
            // ButtonLook compares image name, title and title colour together; the finish button
            // expects an empty image name.
            EXPECT_EQ(ButtonLook::of(*(*bar.*c.button)()), (ButtonLook { c.image, expected, c.color })) << language;
        }
        EXPECT_EQ(bar->localMicSelector()->image()->name(), "local_arrow_icon");
        EXPECT_EQ(bar->localMicSelector()->title(), "");
        EXPECT_EQ(bar->localVideoSelector()->image()->name(), "local_arrow_icon");
        window->close();
    }

    // The room's flags start as the microphone and camera on, nothing else set.
    EXPECT_TRUE(bar->buttonMute()->customStatus());
    EXPECT_TRUE(bar->localVideoSwitch()->customStatus());
    for (auto getter : { &YBControlBar::shutRemoteVideoBtn, &YBControlBar::localLayoutBtn, &YBControlBar::allMuteBtn })
        EXPECT_FALSE((*bar.*getter)()->customStatus());
    // The bar's own layer is clear; only the bottom strip and the separator carry colour.
    EXPECT_TRUE(bar->layerIfAny() && bar->layerIfAny()->backgroundColor().isClear());
    EXPECT_EQ(bar->bottomView()->layerIfAny()->backgroundColor(), Colors::strip());
    EXPECT_EQ(bar->leftLineView()->layerIfAny()->backgroundColor(), Colors::separator());
}

TEST_F(YBControlBarTest, EachPressReachesItsDelegateOperationWithThePressedButton)
{
    // A teacher with sharing, so all eleven clicked buttons and the whiteboard are present.
    account("1", "1");
    hostBar();
    bar->setDelegate(listener);
    struct Case {
        Getter button;
        const char* operation;
    } cases[] = {
        { &YBControlBar::allMuteBtn, "allMuteEvent" },
        { &YBControlBar::allUnmuteBtn, "allUnmuteBtn" },
        { &YBControlBar::buttonMute, "muteEvent" },
        { &YBControlBar::localVideoSwitch, "localVideoSwitchEvent" },
        { &YBControlBar::localVideoSelector, "videoSelectorEvent" },
        { &YBControlBar::localMicSelector, "micSelectorEvent" },
        { &YBControlBar::shutRemoteVideoBtn, "shutRemoteVideoEvent" },
        { &YBControlBar::localVolumeBtn, "localVolumeEvent" },
        { &YBControlBar::shareScreenBtn, "shareScreenEvent" },
        { &YBControlBar::localLayoutBtn, "localLayoutEvent" },
        { &YBControlBar::finishClassBtn, "finishClassEvent" },
    };
    for (const auto& c : cases) {
        // Cleared for each case, so every click must produce exactly one record carrying this
        // button's address.
        listener->heard.clear();
        auto button = (*bar.*c.button)();
        ui().click(*button);
        EXPECT_EQ(listener->heard, (std::vector<RecordingDelegate::Heard> { { c.operation, button.get() } }));
    }
    // The whiteboard button shows only during the local share; its press is
    // handed on all the same.
    listener->heard.clear();
    bar->baibanBtn()->performClick();
    // The clock button is pressed too but forwards nothing, so the only record is the
    // whiteboard's.
    bar->timeTipsButton()->performClick();
    EXPECT_EQ(listener->heard, (std::vector<RecordingDelegate::Heard> { { "baiBanEvent", bar->baibanBtn().get() } }));

    // Without a delegate, or with one that answers nothing, presses vanish.
    bar->setDelegate({});
    ui().click(*bar->buttonMute());
    auto silent = std::make_shared<YBControlBarDelegate>();
    bar->setDelegate(silent);
    ui().click(*bar->finishClassBtn());
}

TEST_F(YBControlBarTest, AMuteAllLocksTheMicrophoneButtonsButNotTheCameraMenu)
{
    // A student with share permission: the mute-all buttons are absent, but the microphone and
    // camera menus are present.
    account("0", "1");
    hostBar();
    bar->setDelegate(listener);
    // Disabling shows the disabled icon and colour with the unchanged mute title, and sets
    // highlighting to 0 until re-enabled, when it returns to 2.
    bar->enableLocalAudioMuteBtn(false);
    bar->enableLocalAudioSelectorBtn(false);
    EXPECT_FALSE(bar->buttonMute()->customEnable());
    EXPECT_EQ(ButtonLook::of(*bar->buttonMute()),
        (ButtonLook { "disable_local_audio_icon", bar->titles().muteButtonTitle, Colors::disabledTitle() }));
    EXPECT_EQ(bar->localMicSelector()->image()->name(), "disable_local_arrow_icon");
    EXPECT_EQ(bar->buttonMute()->highlightsBy(), 0u);
    EXPECT_EQ(bar->localMicSelector()->highlightsBy(), 0u);
    EXPECT_FALSE(bar->buttonMute()->isHidden());
    // Of these three clicks only the camera menu, untouched by the audio disables, is forwarded.
    ui().click(*bar->buttonMute());
    ui().click(*bar->localMicSelector());
    ui().click(*bar->localVideoSelector());
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].operation, "videoSelectorEvent");

    // Re-enabling restores the normal icon and colour, and both microphone buttons forward again:
    // 1 + 2 = 3 records.
    bar->enableLocalAudioMuteBtn(true);
    bar->enableLocalAudioSelectorBtn(true);
    EXPECT_EQ(ButtonLook::of(*bar->buttonMute()),
        (ButtonLook { "local_mute_icon", bar->titles().muteButtonTitle, Colors::title() }));
    EXPECT_EQ(bar->localMicSelector()->image()->name(), "local_arrow_icon");
    EXPECT_EQ(bar->buttonMute()->highlightsBy(), 2u);
    EXPECT_EQ(bar->localMicSelector()->highlightsBy(), 2u);
    ui().click(*bar->buttonMute());
    ui().click(*bar->localMicSelector());
    EXPECT_EQ(listener->heard.size(), 3u);

    // A device menu without devices takes no press until a list arrives.
    bar->updateLocalVideoSelectorStatus(false);
    bar->updateLocalAudioSelectorStatus(false);
    ui().click(*bar->localVideoSelector());
    ui().click(*bar->localMicSelector());
    EXPECT_EQ(listener->heard.size(), 3u);
    bar->updateLocalVideoSelectorStatus(true);
    ui().click(*bar->localVideoSelector());
    EXPECT_EQ(listener->heard.size(), 4u);
}

TEST_F(YBControlBarTest, FinishStopsTheLocalShareAndOtherwiseFinishes)
{
    account("0", "1");
    hostBar();
    bar->setDelegate(listener);
    // By default the bar reads class status from this shared state and reads the sharer from the
    // saved account.
    auto state = CROperationManager::shareManager();
    struct Case {
        std::int64_t classStatus;
        std::optional<std::string> sharer;
        const char* operation;
        bool shareButton;
    } cases[] = {
        { 2, "1001", "shareScreenEvent", true },
        { 2, "2002", "finishClassEvent", false },
        { 1, "1001", "finishClassEvent", false },
        { 2, "", "finishClassEvent", false },
    };
    for (const auto& c : cases) {
        state->setClassStatusType(c.classStatus);
        QVAccount::saveShareUserID(c.sharer);
        listener->heard.clear();
        ui().click(*bar->finishClassBtn());
        ASSERT_EQ(listener->heard.size(), 1u);
        EXPECT_EQ(listener->heard[0].operation, c.operation);
        EXPECT_EQ(listener->heard[0].button,
            c.shareButton ? bar->shareScreenBtn().get() : bar->finishClassBtn().get());
    }

    // The small-class room's bar asks that room's state.
    bar->setRoomState(ZRVideoOperationManager::shareManager());
    state->setClassStatusType(2);
    ZRVideoOperationManager::shareManager()->setClassStatusType(1);
    QVAccount::saveShareUserID(std::string("1001"));
    listener->heard.clear();
    ui().click(*bar->finishClassBtn());
    EXPECT_EQ(listener->heard.at(0).operation, "finishClassEvent");
}

TEST_F(YBControlBarTest, StatusOperationsShowTheirPicturesAndTitles)
{
    account("1", "1");
    hostBar();
    // The bar's own titles, so expectations follow whatever language is current.
    const auto& t = bar->titles();
    using Update = void (YBControlBar::*)(bool);
    struct Case {
        Update update;
        bool on;
        Getter button;
        ButtonLook expected;
    } cases[] = {
        { &YBControlBar::updateLocalAudioMuteStatus, false, &YBControlBar::buttonMute,
            { "local_no_mute_icon", t.unMuteButtonTitle, Colors::title() } },
        { &YBControlBar::updateLocalAudioMuteStatus, true, &YBControlBar::buttonMute,
            { "local_mute_icon", t.muteButtonTitle, Colors::title() } },
        { &YBControlBar::updateLocalVideoDisplayStatus, false, &YBControlBar::localVideoSwitch,
            { "local_video_disable_icon", t.enableVideoButtonTitle, Colors::title() } },
        { &YBControlBar::updateStreamVideoMuteStatus, true, &YBControlBar::shutRemoteVideoBtn,
            { "disable_remote_icon", t.openRemoteButtonTitle, Colors::title() } },
        { &YBControlBar::updateShareVideoStatus, true, &YBControlBar::shareScreenBtn,
            { "stop_share_screen_icon", t.stopShareScreenButtonTitle, Colors::title() } },
        { &YBControlBar::updateBaibanStatus, true, &YBControlBar::baibanBtn,
            { "baiban_en_icon", t.baibanButtonTitle, Colors::title() } },
        { &YBControlBar::updateBaibanStatus, false, &YBControlBar::baibanBtn,
            { "baiban_icon", t.baibanButtonTitle, Colors::title() } },
        { &YBControlBar::updateAllMuteStatus, true, &YBControlBar::allMuteBtn,
            { "enable_allmute_audio_icon", t.allMuteButtonTitle, Colors::title() } },
    };
    // Rows are applied in order to the same bar, so each starts from the earlier rows' changes;
    // the whiteboard going true then false returns it to baiban_icon.
    for (const auto& c : cases) {
        (*bar.*c.update)(c.on);
        EXPECT_EQ(ButtonLook::of(*(*bar.*c.button)()), c.expected);
    }
    // updateAllMuteStatus also sets the button's status flag, which the false call clears.
    EXPECT_TRUE(bar->allMuteBtn()->customStatus());
    bar->updateAllMuteStatus(false);
    EXPECT_FALSE(bar->allMuteBtn()->customStatus());

    // A student's bar without the permission has no such buttons: nothing changes.
    window->close();
    // With identity "0" and share "0", the mute-all, share and whiteboard buttons are not in the
    // bar. The updates then leave their flags and images at their creation values.
    account("0", "0");
    hostBar();
    bar->updateAllMuteStatus(true);
    bar->updateShareVideoStatus(true);
    bar->updateBaibanStatus(true);
    EXPECT_FALSE(bar->allMuteBtn()->customStatus());
    EXPECT_EQ(bar->allMuteBtn()->image()->name(), "allmute_audio_icon");
    EXPECT_EQ(bar->shareScreenBtn()->image()->name(), "share_screen_icon");
    EXPECT_EQ(bar->baibanBtn()->image()->name(), "baiban_icon");
}

TEST_F(YBControlBarTest, EachMicrophoneImageShowsTheStateItNames)
{
    // The slash crosses the image's diagonal where the microphone leaves the
    // corners clear.
    auto crossed = [](const platform::Image& image) {
        // Samples the diagonal at 25% and 78% of the size; a 40-pixel image is read at (10,10) and
        // (31,31).
        const auto size = image.size();
        auto opaqueAt = [&](double x, double y) {
            // The top byte is read as opacity; above 0x80 counts as drawn.
            return (image.pixelAt(static_cast<int>(size.width * x), static_cast<int>(size.height * y)) >> 24) > 0x80;
        };
        // Both points must be drawn for the image to count as crossed.
        return opaqueAt(0.25, 0.25) && opaqueAt(0.78, 0.78);
    };
    const struct {
        const char* image;
        bool crossed;
    } cases[] = {
        { "local_mute_icon", false },
        { "local_no_mute_icon", true },
        { "disable_local_audio_icon", true },
        { "mute_status", true },
        { "no_mute_status", false },
        // Mute-all: everybody silenced while it is in force, nobody before.
        { "enable_allmute_audio_icon", true },
        { "allmute_audio_icon", false },
        { "no_allmute_audio_icon", false },
    };
    for (const auto& c : cases) {
        auto image = platform::Image::named(c.image);
        // A missing image stops the test and names it.
        ASSERT_TRUE(image) << c.image;
        EXPECT_EQ(crossed(*image), c.crossed) << c.image;
    }
}

TEST_F(YBControlBarTest, TheClockTicksOnTheBar)
{
    account("0", "0");
    hostBar();
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds. With status 2 it shows as 01:02:05 after
    // eight leading spaces, with the green dot.
    bar->updateTimeInfoAndStatus(3725, 2);
    EXPECT_EQ(ButtonLook::of(*bar->timeTipsButton()), (ButtonLook { "green_point", "        01:02:05", Colors::clock() }));
    // With status 1 the dot turns grey, the colour changes, and the seconds, here "5", are filled
    // into the localized class-doing text.
    bar->updateTimeInfoAndStatus(5, 1);
    EXPECT_EQ(ButtonLook::of(*bar->timeTipsButton()),
        (ButtonLook { "gray_point", platform::formatText(bar->titles().classDoingTipsTitle, { "5" }), Colors::clockGreen() }));
    EXPECT_NE(title(bar->timeTipsButton()).find('5'), std::string::npos);
}

// The countdown texts are centred with their dot in a clock of fixed width:
// text, gap and dot must fit, or both ends are cut off.
TEST_F(YBControlBarTest, TheCountdownTextsFitTheClock)
{
    account("1", "1");
    for (const char* language : { "en", "zh" }) {
        platform::Localization::shared().setLanguage(language);
        hostBar();
        // Settling gives the clock its real bounds before anything is measured.
        settle();
        auto clock = bar->timeTipsButton();
        // Statuses 1 and 4 produce the countdown texts, with 9 seconds filled in.
        for (std::int64_t status : { 1, 4 }) {
            bar->updateTimeInfoAndStatus(9, status);
            const double text = platform::sizeOfText(clock->attributedTitle()).width;
            // The 4 is the gap between text and dot: a 100-wide text with a 12-wide dot needs
            // bounds of at least 116.
            EXPECT_LE(text + 4 + clock->image()->size().width, clock->bounds().width())
                << language << " " << clock->title();
        }
        window->close();
    }
}

} // namespace
