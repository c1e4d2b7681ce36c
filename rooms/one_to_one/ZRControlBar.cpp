/*
 * Builds the one-to-one room's control bar as a strip view holding its buttons, all placed by
 * constraints. initialize makes the localized titles, then the strip and buttons, then the normal
 * layout. Three more layouts (sharing actively, sharing passively, sharing ended) re-pin the same
 * buttons and hide or show them. Status updates hand the matching button to the shared
 * ControlBarStatus helpers, and each press except the clock's goes through forward to the
 * delegate, which may be absent.
 */
#include "rooms/one_to_one/ZRControlBar.h"

#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/common/ControlBarButtons.h"
#include "rooms/common/ControlBarColors.h"
#include "rooms/common/ControlBarStatus.h"
#include "rooms/one_to_one/ZRControlBarDelegate.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

namespace {

// Horizontal places in the strip, in points.
constexpr double kEdgeInset = 16;
// Normal row from the strip's left: mute runs 16 to 72, microphone arrow 72 to 102, camera 115 to
// 171 and camera arrow 171 to 201.
constexpr double kCameraLeft = 115;
constexpr double kClockGap = 20;
// Two points less than the gap of the normal row, so that the strip's last
// button ends where the clock begins instead of running two points into it.
constexpr double kShareGapInShare = 8;

constexpr double kMuteWidth = 56;
constexpr double kArrowWidth = 30;
constexpr double kCameraWidth = 56;
constexpr double kLayoutWidth = 78;
// Centre group around the strip's centre C: layout runs C - 166 to C - 88, share C - 88 to C,
// volume C to C + 74 and remote videos C + 74 to C + 166.
constexpr double kShareWidth = 88;
constexpr double kVolumeWidth = 74;
constexpr double kRemoteWidth = 92;
constexpr double kBaibanWidth = 56;
constexpr double kClockWidth = 110;
// Right group from the strip's right edge W: finish runs W - 106 to W - 16, and the clock W - 236
// to W - 126.
constexpr double kFinishWidth = 90;

} // namespace

ZRControlBar::ZRControlBar(Rect frame)
    : View(frame)
{
}

void ZRControlBar::initialize()
{
    View::initialize();
    // The bar's own layer is clear; the visible colour is the strip's.
    layer().setBackgroundColor(Color::clear());
    // The titles first: the buttons are made with them.
    configTextInformation();
    setupSubViews();
    // layoutSubViews constrains the strip and every button, so all must be made and added first.
    layoutSubViews();
}

void ZRControlBar::configTextInformation() { m_titles = ControlBarTitles::localized(); }

void ZRControlBar::makeButtons()
{
    auto self = weakAs<ZRControlBar>();
    using ControlBarButtons::titled;
    m_buttonMute = titled(m_titles.muteButtonTitle, "local_mute_icon", bindAction(self, &ZRControlBar::clickMuteBtn));
    m_buttonMute->setCustomStatus(true);
    m_buttonMute->setIgnoresClick(false);
    m_localVideoSwitch = titled(m_titles.disableVideoButtonTitle, "local_video_enable_icon",
        bindAction(self, &ZRControlBar::clickLocalVideoSwitchBtn));
    m_localVideoSwitch->setCustomStatus(true);
    m_localVideoSwitch->setIgnoresClick(false);
    m_localLayoutBtn
        = titled(m_titles.layoutButtonTitle, "local_layout_icon", bindAction(self, &ZRControlBar::clickLocalLayout));
    m_shareScreenBtn = titled(
        m_titles.shareScreenButtonTitle, "share_screen_icon", bindAction(self, &ZRControlBar::clickShareScreen));
    m_localVolumeBtn
        = titled(m_titles.volumeButtonTitle, "local_volume_icon", bindAction(self, &ZRControlBar::clickLocalVolume));
    m_shutRemoteVideoBtn = titled(
        m_titles.shutRemoteButtonTitle, "enable_remote_icon", bindAction(self, &ZRControlBar::clickshutRemoteVideo));
    m_baibanBtn = titled(m_titles.baibanButtonTitle, "baiban_icon", bindAction(self, &ZRControlBar::clickBaiBanBtn));
    // The whiteboard button is shown only by the active share layout and hidden again when sharing
    // ends.
    m_baibanBtn->setHidden(true);
    // Until the first clock report the clock shows its format unfilled.
    m_timeTipsButton
        = ControlBarButtons::clock(m_titles.classDoingTipsTitle, bindAction(self, &ZRControlBar::clickTimeTips));
    m_localMicSelector = ControlBarButtons::menuArrow(bindAction(self, &ZRControlBar::clickMicSelector));
    m_localVideoSelector = ControlBarButtons::menuArrow(bindAction(self, &ZRControlBar::clickVideoSelector));
    m_finishClassBtn
        = ControlBarButtons::finish(m_titles.closeClassButtonTitle, bindAction(self, &ZRControlBar::clickFinishClass));
}

void ZRControlBar::setupSubViews()
{
    m_bottomView = create<ShareCtrolView>();
    m_bottomView->layer().setBackgroundColor(ControlBarColors::strip());
    addSubview(m_bottomView);
    makeButtons();
    // Every button goes into the strip, not the bar, so the constraints can pin them to the
    // strip's edges and anchors.
    for (const auto& button : { m_finishClassBtn, m_timeTipsButton, m_buttonMute, m_localMicSelector,
             m_localVideoSwitch, m_localVideoSelector, m_localLayoutBtn, m_shareScreenBtn, m_localVolumeBtn,
             m_shutRemoteVideoBtn, m_baibanBtn })
        m_bottomView->addSubview(button);
}

// === Layout

void ZRControlBar::pinStripToBar(bool wholeBar)
{
    auto self = sharedAs<View>();
    // Remaking drops the strip's old pins, so switching between whole bar and bottom strip leaves
    // no conflicting constraint. With wholeBar false the strip is kStripHeight high along the
    // bar's bottom.
    m_bottomView->remakeConstraints([&](ConstraintMaker& make) {
        if (wholeBar) {
            make.edges().equalTo(self);
        } else {
            make.left().right().bottom().equalTo(self);
            make.height().equalTo(kStripHeight);
        }
    });
}

void ZRControlBar::spanFrom(ZRBaseButton& button, const ViewAnchor& anchor, double offset, double width)
{
    // Remaking rather than adding lets each layout re-place a button without clearing it first;
    // the button always fills the strip's height.
    button.remakeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(m_bottomView);
        make.left().equalTo(anchor).offset(offset);
        make.width().equalTo(width);
    });
}

void ZRControlBar::spanTo(ZRBaseButton& button, const ViewAnchor& anchor, double offset, double width)
{
    button.remakeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(m_bottomView);
        // A negative offset puts the button's right edge left of the anchor.
        make.right().equalTo(anchor).offset(offset);
        make.width().equalTo(width);
    });
}

void ZRControlBar::layoutLeftGroup()
{
    spanFrom(*m_buttonMute, m_bottomView->leftAnchor(), kEdgeInset, kMuteWidth);
    spanFrom(*m_localMicSelector, m_buttonMute->rightAnchor(), 0, kArrowWidth);
    spanFrom(*m_localVideoSwitch, m_bottomView->leftAnchor(), kCameraLeft, kCameraWidth);
    spanFrom(*m_localVideoSelector, m_localVideoSwitch->rightAnchor(), 0, kArrowWidth);
}

void ZRControlBar::layoutRightGroup()
{
    spanTo(*m_finishClassBtn, m_bottomView->rightAnchor(), -kEdgeInset, kFinishWidth);
    spanTo(*m_timeTipsButton, m_finishClassBtn->leftAnchor(), -kClockGap, kClockWidth);
}

void ZRControlBar::layoutCentreGroup()
{
    spanTo(*m_shareScreenBtn, m_bottomView->centerXAnchor(), 0, kShareWidth);
    spanTo(*m_localLayoutBtn, m_shareScreenBtn->leftAnchor(), 0, kLayoutWidth);
    spanFrom(*m_localVolumeBtn, m_bottomView->centerXAnchor(), 0, kVolumeWidth);
    spanFrom(*m_shutRemoteVideoBtn, m_localVolumeBtn->rightAnchor(), 0, kRemoteWidth);
}

// Parked at the strip's left edge while hidden in the normal layout.
void ZRControlBar::layoutBaibanNormally() { spanFrom(*m_baibanBtn, m_bottomView->leftAnchor(), 0, kBaibanWidth); }

void ZRControlBar::layoutSubViews()
{
    pinStripToBar(true);
    layoutLeftGroup();
    layoutRightGroup();
    layoutCentreGroup();
    layoutBaibanNormally();
}

void ZRControlBar::activeUpdateLayoutForShareScreen()
{
    // The room shrinks its window to a strip around the bar: the local
    // controls, sharing, volume, whiteboard and remote videos in one row.
    pinStripToBar(true);
    // The camera and layout buttons are hidden rather than re-pinned, so they keep their normal
    // constraints.
    spanFrom(*m_buttonMute, m_bottomView->leftAnchor(), kEdgeInset, kMuteWidth);
    spanFrom(*m_localMicSelector, m_buttonMute->rightAnchor(), 0, kArrowWidth);
    layoutRightGroup();
    m_localLayoutBtn->setHidden(true);
    m_localVideoSwitch->setHidden(true);
    m_localVideoSelector->setHidden(true);
    // Active row from the strip's left: share runs 110 to 198, volume 198 to 272, whiteboard 272
    // to 328 and remote videos 328 to 420 points.
    spanFrom(*m_shareScreenBtn, m_localMicSelector->rightAnchor(), kShareGapInShare, kShareWidth);
    spanFrom(*m_localVolumeBtn, m_shareScreenBtn->rightAnchor(), 0, kVolumeWidth);
    m_baibanBtn->setHidden(false);
    spanFrom(*m_baibanBtn, m_localVolumeBtn->rightAnchor(), 0, kBaibanWidth);
    spanFrom(*m_shutRemoteVideoBtn, m_baibanBtn->rightAnchor(), 0, kRemoteWidth);
}

void ZRControlBar::passiveUpdateLayoutForShareScreen()
{
    // The strip goes back to the bar's bottom. The share, layout, camera and remote-video buttons
    // are hidden, and volume moves next to the microphone arrow, from 102 to 176.
    pinStripToBar(false);
    spanFrom(*m_buttonMute, m_bottomView->leftAnchor(), kEdgeInset, kMuteWidth);
    spanFrom(*m_localMicSelector, m_buttonMute->rightAnchor(), 0, kArrowWidth);
    layoutRightGroup();
    m_shareScreenBtn->setHidden(true);
    m_localVideoSelector->setHidden(true);
    m_localLayoutBtn->setHidden(true);
    m_localVideoSwitch->setHidden(true);
    m_shutRemoteVideoBtn->setHidden(true);
    spanFrom(*m_localVolumeBtn, m_localMicSelector->rightAnchor(), 0, kVolumeWidth);
}

void ZRControlBar::resetUpdateLayoutForEndShareScreen()
{
    pinStripToBar(false);
    layoutLeftGroup();
    layoutRightGroup();
    layoutCentreGroup();
    layoutBaibanNormally();
    // Shows again every button that either share layout hid; the whiteboard goes back to hidden.
    for (const auto& button :
        { m_localLayoutBtn, m_localVideoSwitch, m_localVideoSelector, m_shareScreenBtn, m_shutRemoteVideoBtn })
        button->setHidden(false);
    m_baibanBtn->setHidden(true);
}

// === Status

void ZRControlBar::updateLocalAudioMuteStatus(bool microphoneOn)
{
    // Each status update only restyles its button through ControlBarStatus with the localized
    // titles; nothing is sent to the delegate.
    ControlBarStatus::showLocalAudioMute(*m_buttonMute, m_titles, microphoneOn);
}

void ZRControlBar::updateLocalVideoDisplayStatus(bool cameraOn)
{
    ControlBarStatus::showLocalVideoDisplay(*m_localVideoSwitch, m_titles, cameraOn);
}

void ZRControlBar::updateStreamVideoMuteStatus(bool remoteVideosOff)
{
    ControlBarStatus::showStreamVideoMute(*m_shutRemoteVideoBtn, m_titles, remoteVideosOff);
}

void ZRControlBar::updateShareVideoStatus(bool sharing)
{
    ControlBarStatus::showShareVideo(*m_shareScreenBtn, m_titles, sharing);
}

// The selector arrows are only enabled or disabled; their look stays the same.
void ZRControlBar::updateLocalVideoSelectorStatus(bool enabled) { m_localVideoSelector->setEnabled(enabled); }

void ZRControlBar::updateLocalAudioSelectorStatus(bool enabled) { m_localMicSelector->setEnabled(enabled); }

void ZRControlBar::updateTimeInfoAndStatus(std::int64_t number, std::int64_t status)
{
    // The number and status go unchanged to ControlBarStatus::showClock, which fills the clock's
    // title.
    ControlBarStatus::showClock(*m_timeTipsButton, number, status, m_titles);
}

// === Presses

void ZRControlBar::forward(void (ZRControlBarDelegate::*operation)(ZRBaseButton&), ZRBaseButton& button)
{
    // A missing delegate drops the press; otherwise the given member of the delegate is called
    // with the pressed button.
    if (auto target = delegate())
        (target.get()->*operation)(button);
}

void ZRControlBar::clickMuteBtn(ZRBaseButton& button) { forward(&ZRControlBarDelegate::muteEvent, button); }

void ZRControlBar::clickLocalVideoSwitchBtn(ZRBaseButton& button)
{
    forward(&ZRControlBarDelegate::localVideoSwitchEvent, button);
}

void ZRControlBar::clickVideoSelector(ZRBaseButton& button)
{
    forward(&ZRControlBarDelegate::videoSelectorEvent, button);
}

void ZRControlBar::clickMicSelector(ZRBaseButton& button) { forward(&ZRControlBarDelegate::micSelectorEvent, button); }

void ZRControlBar::clickshutRemoteVideo(ZRBaseButton& button)
{
    forward(&ZRControlBarDelegate::shutRemoteVideoEvent, button);
}

void ZRControlBar::clickLocalVolume(ZRBaseButton& button) { forward(&ZRControlBarDelegate::localVolumeEvent, button); }

void ZRControlBar::clickShareScreen(ZRBaseButton& button) { forward(&ZRControlBarDelegate::shareScreenEvent, button); }

void ZRControlBar::clickLocalLayout(ZRBaseButton& button) { forward(&ZRControlBarDelegate::localLayoutEvent, button); }

void ZRControlBar::clickFinishClass(ZRBaseButton& button)
{
    // Finishing always asks to leave, also while the local user shares.
    forward(&ZRControlBarDelegate::finishClassEvent, button);
}

void ZRControlBar::clickBaiBanBtn(ZRBaseButton& button) { forward(&ZRControlBarDelegate::baiBanEvent, button); }

// The clock is a button only for its looks.
void ZRControlBar::clickTimeTips(ZRBaseButton&) { }
