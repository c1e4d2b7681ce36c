/*
 * Builds the classroom control bar, a strip of buttons whose presses are forwarded to the
 * delegate. Each part is created lazily by its getter on first use, and setupSubViews adds only
 * the parts the local user gets: the mute-all pair for a teacher identity, and share plus
 * whiteboard when sharing is allowed. The layout helpers place the parts with constraints in one
 * of three arrangements: normal, the local share strip and a remote share. Each arrangement
 * re-lays the parts it keeps and hides the others, and resetUpdateLayoutForEndShareScreen brings
 * back the normal one.
 */
#include "rooms/classroom/YBControlBar.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/common/ControlBarButtons.h"
#include "rooms/common/ControlBarColors.h"
#include "rooms/common/ControlBarStatus.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"

#include <utility>

using namespace platform;

namespace {

// Press highlighting of the microphone buttons: pushed in while usable,
// none while a mute-all holds them.
constexpr unsigned kPushInHighlight = CellMask::PushIn;
// enableLocalAudioMuteBtn and enableLocalAudioSelectorBtn switch between these two masks.
constexpr unsigned kNoHighlight = CellMask::None;

using Part = std::shared_ptr<View>;

// A button spanning the strip's height, `width` wide, its left edge on `left`.
void placeFrom(const Part& part, const Part& strip, const ViewAnchor& left, double offset, double width)
{
    // remakeConstraints replaces earlier constraints, so one part can be moved between
    // arrangements without leftover anchors.
    part->remakeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(strip);
        make.left().equalTo(left).offset(offset);
        make.width().equalTo(width);
    });
}

// The same with its right edge on `right`.
void placeTo(const Part& part, const Part& strip, const ViewAnchor& right, double offset, double width)
{
    part->remakeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(strip);
        make.right().equalTo(right).offset(offset);
        make.width().equalTo(width);
    });
}

// A thin separator, centred on the strip's height.
void placeLine(const Part& line, const Part& strip, const ViewAnchor& anchor, double offset)
{
    line->remakeConstraints([&](ConstraintMaker& make) {
        make.centerY().equalTo(strip);
        // A line anchored on a right edge starts at that edge plus the offset; any other anchor
        // ends the line there. This is why teacher lines are given -35 on the left and +35 on the
        // right.
        if (anchor.attribute == LayoutAttribute::Right)
            make.left().equalTo(anchor).offset(offset);
        else
            make.right().equalTo(anchor).offset(offset);
        make.width().equalTo(1);
        make.height().equalTo(24);
    });
}

} // namespace

YBControlBar::YBControlBar(Rect frame)
    : View(frame)
{
}

void YBControlBar::initialize()
{
    View::initialize();
    layer().setBackgroundColor(Color::clear());
    auto share = QVAccount::getShare();
    // Sharing is offered only when the stored share value exists and its leading integer is 1; it
    // is read once here, before the parts are built.
    m_isShareScreen = share && leadingInt64(*share) == 1;
    m_roomState = CROperationManager::shareManager();
    configTextInformation();
    // The titles must be loaded before setupSubViews, since the getters build their buttons from
    // m_titles.
    setupSubViews();
    layoutSubViews();
}

void YBControlBar::configTextInformation() { m_titles = ControlBarTitles::localized(); }

bool YBControlBar::localUserIsTeacher()
{
    auto identity = QVAccount::getUserIdentity();
    // A missing identity counts as not a teacher.
    return identity && leadingInt64(*identity) == 1;
}

// A part counts as in the bar only if it was created and added, which lets layouts skip
// teacher-only and share-only parts.
bool YBControlBar::inBar(const Part& part) { return part && part->superview(); }

Action YBControlBar::actionFor(void (YBControlBar::*action)(ZRBaseButton&))
{
    // Actions hold the bar weakly, so a button never keeps its bar alive.
    return bindAction(weakAs<YBControlBar>(), action);
}

std::shared_ptr<ZRBaseButton> YBControlBar::makeTitled(
    const std::string& title, const char* image, void (YBControlBar::*action)(ZRBaseButton&))
{
    return ControlBarButtons::titled(title, image, actionFor(action));
}

// === Parts

std::shared_ptr<ShareCtrolView> YBControlBar::bottomView()
{
    if (!m_bottomView) {
        m_bottomView = create<ShareCtrolView>();
        m_bottomView->layer().setBackgroundColor(ControlBarColors::strip());
    }
    return m_bottomView;
}

std::shared_ptr<ZRBaseButton> YBControlBar::buttonMute()
{
    if (!m_buttonMute) {
        // Titled like the others, but with the constructor's own button type and bezel.
        m_buttonMute = ZRBaseButton::buttonWithTitle(
            m_titles.muteButtonTitle, Image::named("local_mute_icon"), actionFor(&YBControlBar::clickMuteBtn));
        m_buttonMute->setImagePosition(ImagePosition::ImageAbove);
        m_buttonMute->setImageHugsTitle(true);
        m_buttonMute->setBordered(false);
        m_buttonMute->setFont(Font::named("PingFangSC-Medium", 11));
        ZRTools::setButtonTitleColor(*m_buttonMute, m_titles.muteButtonTitle, ControlBarColors::title());
        // The microphone and camera buttons start with custom status true.
        m_buttonMute->setCustomStatus(true);
        m_buttonMute->setIgnoresClick(false);
    }
    return m_buttonMute;
}

std::shared_ptr<ZRBaseButton> YBControlBar::localVideoSwitch()
{
    if (!m_localVideoSwitch) {
        m_localVideoSwitch = makeTitled(
            m_titles.disableVideoButtonTitle, "local_video_enable_icon", &YBControlBar::clickLocalVideoSwitchBtn);
        m_localVideoSwitch->setCustomStatus(true);
        m_localVideoSwitch->setIgnoresClick(false);
    }
    return m_localVideoSwitch;
}

std::shared_ptr<ZRBaseButton> YBControlBar::localLayoutBtn()
{
    if (!m_localLayoutBtn)
        m_localLayoutBtn = makeTitled(m_titles.layoutButtonTitle, "local_layout_icon", &YBControlBar::clickLocalLayout);
    return m_localLayoutBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::shareScreenBtn()
{
    if (!m_shareScreenBtn)
        m_shareScreenBtn
            = makeTitled(m_titles.shareScreenButtonTitle, "share_screen_icon", &YBControlBar::clickShareScreen);
    return m_shareScreenBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::localVolumeBtn()
{
    if (!m_localVolumeBtn)
        m_localVolumeBtn = makeTitled(m_titles.volumeButtonTitle, "local_volume_icon", &YBControlBar::clickLocalVolume);
    return m_localVolumeBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::shutRemoteVideoBtn()
{
    if (!m_shutRemoteVideoBtn)
        m_shutRemoteVideoBtn
            = makeTitled(m_titles.shutRemoteButtonTitle, "enable_remote_icon", &YBControlBar::clickshutRemoteVideo);
    return m_shutRemoteVideoBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::baibanBtn()
{
    if (!m_baibanBtn) {
        m_baibanBtn = makeTitled(m_titles.baibanButtonTitle, "baiban_icon", &YBControlBar::clickBaiBanBtn);
        // The whiteboard button stays hidden until the local share's strip arrangement shows it.
        m_baibanBtn->setHidden(true);
    }
    return m_baibanBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::allMuteBtn()
{
    if (!m_allMuteBtn)
        m_allMuteBtn = makeTitled(m_titles.allMuteButtonTitle, "allmute_audio_icon", &YBControlBar::clickAllMuteBtn);
    return m_allMuteBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::allUnmuteBtn()
{
    if (!m_allUnmuteBtn)
        m_allUnmuteBtn
            = makeTitled(m_titles.allNoMuteButtonTitle, "no_allmute_audio_icon", &YBControlBar::clickAllUnmuteBtn);
    return m_allUnmuteBtn;
}

std::shared_ptr<ZRBaseButton> YBControlBar::timeTipsButton()
{
    if (!m_timeTipsButton)
        m_timeTipsButton = ControlBarButtons::clock(m_titles.classDoingTipsTitle, actionFor(&YBControlBar::clickTimeTips));
    return m_timeTipsButton;
}

std::shared_ptr<ZRBaseButton> YBControlBar::localMicSelector()
{
    if (!m_localMicSelector)
        m_localMicSelector = ControlBarButtons::menuArrow(actionFor(&YBControlBar::clickMicSelector));
    return m_localMicSelector;
}

std::shared_ptr<ZRBaseButton> YBControlBar::localVideoSelector()
{
    if (!m_localVideoSelector)
        m_localVideoSelector = ControlBarButtons::menuArrow(actionFor(&YBControlBar::clickVideoSelector));
    return m_localVideoSelector;
}

std::shared_ptr<ZRBaseButton> YBControlBar::finishClassBtn()
{
    if (!m_finishClassBtn)
        m_finishClassBtn = ControlBarButtons::finish(m_titles.closeClassButtonTitle, actionFor(&YBControlBar::clickFinishClass));
    return m_finishClassBtn;
}

std::shared_ptr<View> YBControlBar::leftLineView()
{
    if (!m_leftLineView) {
        m_leftLineView = create<View>();
        m_leftLineView->layer().setBackgroundColor(ControlBarColors::separator());
    }
    return m_leftLineView;
}

std::shared_ptr<View> YBControlBar::rightLineView()
{
    if (!m_rightLineView) {
        m_rightLineView = create<View>();
        m_rightLineView->layer().setBackgroundColor(ControlBarColors::separator());
    }
    return m_rightLineView;
}

// === Presses

void YBControlBar::clickAllMuteBtn(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->allMuteEvent(button);
}

void YBControlBar::clickAllUnmuteBtn(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->allUnmuteBtn(button);
}

void YBControlBar::clickMuteBtn(ZRBaseButton& button)
{
    // A press is ignored while the mute button's custom enable is off, as set by
    // enableLocalAudioMuteBtn; the mic selector below does the same.
    if (!buttonMute()->customEnable())
        return;
    if (auto listener = delegate())
        listener->muteEvent(button);
}

void YBControlBar::clickMicSelector(ZRBaseButton& button)
{
    if (!localMicSelector()->customEnable())
        return;
    if (auto listener = delegate())
        listener->micSelectorEvent(button);
}

void YBControlBar::clickLocalVideoSwitchBtn(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->localVideoSwitchEvent(button);
}

void YBControlBar::clickVideoSelector(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->videoSelectorEvent(button);
}

void YBControlBar::clickshutRemoteVideo(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->shutRemoteVideoEvent(button);
}

void YBControlBar::clickLocalVolume(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->localVolumeEvent(button);
}

void YBControlBar::clickShareScreen(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->shareScreenEvent(button);
}

void YBControlBar::clickLocalLayout(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->localLayoutEvent(button);
}

void YBControlBar::clickFinishClass(ZRBaseButton& button)
{
    auto sharer = QVAccount::getShareUserID();
    // When the class status is 2 and a stored sharer equals the local user id, the press is sent
    // to the share button's handler instead of finishing the class.
    bool localShare = m_roomState && m_roomState->classStatusType() == 2 && !isMissingOptionalText(sharer)
        && sharer == QVAccount::getUserID();
    if (localShare) {
        clickShareScreen(*shareScreenBtn());
        return;
    }
    if (auto listener = delegate())
        listener->finishClassEvent(button);
}

void YBControlBar::clickBaiBanBtn(ZRBaseButton& button)
{
    if (auto listener = delegate())
        listener->baiBanEvent(button);
}

// The clock button's press does nothing.
void YBControlBar::clickTimeTips(ZRBaseButton&) { }

// === States

void YBControlBar::updateLocalAudioMuteStatus(bool microphoneOn)
{
    // Status updates only touch buttons that were already created, so an update for an absent part
    // is dropped.
    if (m_buttonMute)
        ControlBarStatus::showLocalAudioMute(*m_buttonMute, m_titles, microphoneOn);
}

void YBControlBar::updateLocalVideoDisplayStatus(bool cameraOn)
{
    if (m_localVideoSwitch)
        ControlBarStatus::showLocalVideoDisplay(*m_localVideoSwitch, m_titles, cameraOn);
}

void YBControlBar::updateStreamVideoMuteStatus(bool remoteVideosOff)
{
    if (m_shutRemoteVideoBtn)
        ControlBarStatus::showStreamVideoMute(*m_shutRemoteVideoBtn, m_titles, remoteVideosOff);
}

void YBControlBar::updateShareVideoStatus(bool sharing)
{
    if (m_shareScreenBtn)
        ControlBarStatus::showShareVideo(*m_shareScreenBtn, m_titles, sharing);
}

void YBControlBar::updateBaibanStatus(bool whiteboardOpen)
{
    if (m_baibanBtn)
        ControlBarButtons::showImageAndTitle(
            *m_baibanBtn, whiteboardOpen ? "baiban_en_icon" : "baiban_icon", m_titles.baibanButtonTitle);
}

void YBControlBar::updateAllMuteStatus(bool muteAllInForce)
{
    if (!m_allMuteBtn)
        return;
    ControlBarButtons::showImageAndTitle(
        *m_allMuteBtn, muteAllInForce ? "enable_allmute_audio_icon" : "allmute_audio_icon", m_titles.allMuteButtonTitle);
    // Besides its image, the mute-all button's custom status tracks whether mute-all is in force.
    m_allMuteBtn->setCustomStatus(muteAllInForce);
}

void YBControlBar::enableLocalAudioMuteBtn(bool enable)
{
    auto button = buttonMute();
    button->setCustomEnable(enable);
    // Disabling also removes the press highlight and greys the title; enabling restores both.
    button->setHighlightsBy(enable ? kPushInHighlight : kNoHighlight);
    ControlBarButtons::showImageAndTitle(*button, enable ? "local_mute_icon" : "disable_local_audio_icon",
        m_titles.muteButtonTitle, enable ? ControlBarColors::title() : ControlBarColors::disabledTitle());
}

void YBControlBar::enableLocalAudioSelectorBtn(bool enable)
{
    auto button = localMicSelector();
    button->setCustomEnable(enable);
    button->setHighlightsBy(enable ? kPushInHighlight : kNoHighlight);
    button->setImage(Image::named(enable ? "local_arrow_icon" : "disable_local_arrow_icon"));
}

// These two use the plain enabled state, not the custom enable that the press handlers check.
void YBControlBar::updateLocalVideoSelectorStatus(bool enable) { localVideoSelector()->setEnabled(enable); }

void YBControlBar::updateLocalAudioSelectorStatus(bool enable) { localMicSelector()->setEnabled(enable); }

void YBControlBar::updateTimeInfoAndStatus(std::int64_t number, std::int64_t status)
{
    ControlBarStatus::showClock(*timeTipsButton(), number, status, m_titles);
}

// === Building and arrangements

void YBControlBar::setupSubViews()
{
    addSubview(bottomView());
    // The parts in these two loops are added for everyone, whatever the identity or share
    // permission.
    for (const auto& part : { finishClassBtn(), timeTipsButton(), buttonMute(), localMicSelector(), localVideoSwitch(),
             localVideoSelector() })
        m_bottomView->addSubview(part);
    // The teacher-only parts are the mute-all pair with its two separators; share-only are the
    // share and whiteboard buttons.
    if (localUserIsTeacher()) {
        m_bottomView->addSubview(allMuteBtn());
        m_bottomView->addSubview(allUnmuteBtn());
        m_bottomView->addSubview(leftLineView());
        m_bottomView->addSubview(rightLineView());
    }
    if (m_isShareScreen) {
        m_bottomView->addSubview(shareScreenBtn());
        m_bottomView->addSubview(baibanBtn());
    }
    for (const auto& part : { localLayoutBtn(), localVolumeBtn(), shutRemoteVideoBtn() })
        m_bottomView->addSubview(part);
    // Each button in the bar is found by the name of its getter.
    const std::pair<const std::shared_ptr<ZRBaseButton>*, const char*> names[] { { &m_buttonMute, "buttonMute" },
        { &m_localMicSelector, "localMicSelector" }, { &m_localVideoSwitch, "localVideoSwitch" },
        { &m_localVideoSelector, "localVideoSelector" }, { &m_localVolumeBtn, "localVolumeBtn" },
        { &m_shutRemoteVideoBtn, "shutRemoteVideoBtn" }, { &m_localLayoutBtn, "localLayoutBtn" },
        { &m_shareScreenBtn, "shareScreenBtn" }, { &m_baibanBtn, "baibanBtn" }, { &m_allMuteBtn, "allMuteBtn" },
        { &m_allUnmuteBtn, "allUnmuteBtn" }, { &m_finishClassBtn, "finishClassBtn" },
        { &m_timeTipsButton, "timeTipsButton" } };
    // Parts never created stay null and get no identifier.
    for (const auto& [button, name] : names)
        if (*button)
            (*button)->setIdentifier(name);
}

void YBControlBar::layoutSubViews()
{
    // The order matters: layoutTeacherPair anchors on the video selector that layoutCamera places,
    // and the middle group is placed from the strip's centre.
    bottomView()->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(sharedAs<View>()); });
    layoutEnds();
    layoutCamera();
    layoutTeacherPair();
    layoutMiddleGroup();
}

// Finish and clock at the right, microphone and its menu at the left: the
// same in every arrangement.
void YBControlBar::layoutEnds()
{
    Part strip = m_bottomView;
    // The finish button is 90 wide and 16 in from the right, the clock 110 wide and 20 left of it,
    // the mute button 56 wide and 16 in from the left, with its 30-wide menu right after it.
    placeTo(m_finishClassBtn, strip, strip->rightAnchor(), -16, 90);
    placeTo(m_timeTipsButton, strip, m_finishClassBtn->leftAnchor(), -20, 110);
    placeFrom(m_buttonMute, strip, strip->leftAnchor(), 16, 56);
    placeFrom(m_localMicSelector, strip, m_buttonMute->rightAnchor(), 0, 30);
}

void YBControlBar::layoutCamera()
{
    Part strip = m_bottomView;
    // At 115 from the left the camera switch clears the microphone pair, which ends at 16 + 56 +
    // 30 = 102.
    placeFrom(m_localVideoSwitch, strip, strip->leftAnchor(), 115, 56);
    placeFrom(m_localVideoSelector, strip, m_localVideoSwitch->rightAnchor(), 0, 30);
}

void YBControlBar::layoutTeacherPair()
{
    if (!inBar(m_allMuteBtn))
        return;
    Part strip = m_bottomView;
    // Each button of the pair is 70 wide; the pair starts 70 right of the video menu, and the
    // separators stand 35 outside it.
    placeFrom(m_allMuteBtn, strip, m_localVideoSelector->rightAnchor(), 70, 70);
    placeFrom(m_allUnmuteBtn, strip, m_allMuteBtn->rightAnchor(), 0, 70);
    placeLine(m_leftLineView, strip, m_allMuteBtn->leftAnchor(), -35);
    placeLine(m_rightLineView, strip, m_allUnmuteBtn->rightAnchor(), 35);
}

// Layout, share, volume and remote videos around the strip's centre: the
// share button stands right of the centre on a teacher's bar (whose mute-all
// pair takes room on the left) and left of it on the others'.
void YBControlBar::layoutMiddleGroup()
{
    Part strip = m_bottomView;
    std::vector<std::pair<Part, double>> left { { localLayoutBtn(), 78 } };
    std::vector<std::pair<Part, double>> right;
    const bool share = inBar(m_shareScreenBtn);
    if (localUserIsTeacher()) {
        if (share)
            right.push_back({ m_shareScreenBtn, 88 });
        // Example: a teacher with sharing gets layout (78) ending at the centre, then share 88,
        // volume 74 and remote videos 92 from the centre rightwards.
        right.push_back({ localVolumeBtn(), 74 });
    } else {
        // A non-teacher with sharing gets share then layout leftwards from the centre, and volume
        // then remote videos to its right; without sharing, volume takes share's place on the
        // left.
        left.push_back({ share ? Part(m_shareScreenBtn) : Part(localVolumeBtn()), share ? 88.0 : 74.0 });
        if (share)
            right.push_back({ localVolumeBtn(), 74 });
    }
    right.push_back({ shutRemoteVideoBtn(), 92 });

    // Right to left from the centre, then left to right from it.
    auto anchor = strip->centerXAnchor();
    // Walking the left list backwards chains each part's right edge to the previous part's left
    // edge, starting at the centre.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        placeTo(it->first, strip, anchor, 0, it->second);
        anchor = it->first->leftAnchor();
    }
    anchor = strip->centerXAnchor();
    for (const auto& [part, width] : right) {
        placeFrom(part, strip, anchor, 0, width);
        anchor = part->rightAnchor();
    }
    if (inBar(m_baibanBtn))
        placeFrom(m_baibanBtn, strip, strip->leftAnchor(), 0, 56);
}

// Volume, the teacher's pair and the whiteboard after the microphone.
void YBControlBar::layoutStripGroup()
{
    Part strip = m_bottomView;
    // In the strip, volume follows the mic menu directly, then the teacher pair at 78 each without
    // separators, then the whiteboard after whatever came last.
    placeFrom(localVolumeBtn(), strip, m_localMicSelector->rightAnchor(), 0, 74);
    Part last = m_localVolumeBtn;
    if (inBar(m_allMuteBtn) && localUserIsTeacher()) {
        m_leftLineView->setHidden(true);
        m_rightLineView->setHidden(true);
        placeFrom(m_allMuteBtn, strip, last->rightAnchor(), 0, 78);
        placeFrom(m_allUnmuteBtn, strip, m_allMuteBtn->rightAnchor(), 0, 78);
        last = m_allUnmuteBtn;
    }
    if (inBar(m_baibanBtn))
        placeFrom(m_baibanBtn, strip, last->rightAnchor(), 0, 56);
}

void YBControlBar::activeUpdateLayoutForShareScreen()
{
    Log::write("control bar: the local share's strip");
    localLayoutBtn()->setHidden(true);
    localVideoSwitch()->setHidden(true);
    localVideoSelector()->setHidden(true);
    if (inBar(m_baibanBtn))
        m_baibanBtn->setHidden(false);
    shutRemoteVideoBtn()->setHidden(true);
    if (m_shareScreenBtn)
        m_shareScreenBtn->setHidden(true);
    // The finish button is retitled in red to stop the share, matching clickFinishClass, which
    // turns that press into a share toggle.
    ZRTools::setButtonTitleColor(*finishClassBtn(), m_titles.stopShareScreenButtonTitle, ControlBarColors::red());

    // The whole bar fills the view again before the ends and the strip group are re-placed.
    bottomView()->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(sharedAs<View>()); });
    layoutEnds();
    layoutStripGroup();
}

void YBControlBar::passiveUpdateLayoutForShareScreen()
{
    Log::write("control bar: someone else shares");
    if (m_shareScreenBtn)
        m_shareScreenBtn->setHidden(true);
    localVideoSelector()->setHidden(true);
    localLayoutBtn()->setHidden(true);
    localVideoSwitch()->setHidden(true);
    shutRemoteVideoBtn()->setHidden(true);
    if (inBar(m_allMuteBtn) && localUserIsTeacher()) {
        for (const auto& part : { Part(m_allMuteBtn), Part(m_allUnmuteBtn), m_leftLineView, m_rightLineView })
            part->setHidden(true);
    }

    // During a remote share the strip keeps a fixed kHeight and is pinned to the bottom instead of
    // filling the view.
    bottomView()->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(sharedAs<View>());
        make.height().equalTo(kHeight);
    });
    layoutEnds();
    // Only the two ends and the volume button, placed after the mic menu, are positioned for a
    // remote share.
    placeFrom(localVolumeBtn(), m_bottomView, m_localMicSelector->rightAnchor(), 0, 74);
}

void YBControlBar::resetUpdateLayoutForEndShareScreen()
{
    Log::write("control bar: back to normal after a share");
    for (const auto& part : { localLayoutBtn(), localVideoSwitch(), localVideoSelector(), shutRemoteVideoBtn() })
        part->setHidden(false);
    // The finish title goes back to closing the class, still in red.
    ZRTools::setButtonTitleColor(*finishClassBtn(), m_titles.closeClassButtonTitle, ControlBarColors::red());

    bottomView()->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(sharedAs<View>()); });
    layoutEnds();
    layoutCamera();
    if (inBar(m_allMuteBtn) && localUserIsTeacher()) {
        for (const auto& part : { Part(m_allUnmuteBtn), Part(m_allMuteBtn), m_leftLineView, m_rightLineView })
            part->setHidden(false);
        layoutTeacherPair();
    }
    // Share and whiteboard are added together in setupSubViews, so the whiteboard exists whenever
    // the share button is in the bar.
    if (m_isShareScreen && inBar(m_shareScreenBtn)) {
        m_baibanBtn->setHidden(true);
        m_shareScreenBtn->setHidden(false);
    }
    // The middle group is placed last, after the teacher pair has been restored.
    layoutMiddleGroup();
}
