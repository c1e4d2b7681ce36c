// The control bar's own actions: the local microphone and camera, the two
// device menus, the volume slider, the layout switch, all remote video off,
// and a double click on a tile.
#include "rooms/classroom/CRViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/LocalMediaButtons.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "rooms/common/VolumeSliderPlace.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/SystemVolume.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"

using namespace platform;

// Returns the local user's tile from the video view, or null when there is no video view. Every
// caller checks the result before using it.
std::shared_ptr<CRUserVideoStream> CRViewController::ownTile() const
{
    return m_videoView ? m_videoView->tileFor(m_userID) : nullptr;
}

// Returns the control bar through the video view, or null when there is none. Each action below
// returns early or skips its bar update on null.
std::shared_ptr<YBControlBar> CRViewController::bar() const { return m_videoView ? m_videoView->controlBar() : nullptr; }

// Runs first in most actions, so any press hides an open volume slider and clears the video view's
// pop-view flag before doing its own work.
void CRViewController::closePopView()
{
    hideVolumeSlider();
    if (m_videoView)
        m_videoView->setHasPopView(false);
}

// === Microphone

void CRViewController::muteEvent(ZRBaseButton& button)
{
    closePopView();
    // The hold flag m_remoteMuteMsgStatus is passed in with the button, so the switch knows
    // whether a mute-all is in force. The callback holds the controller weakly, so a late result
    // after the controller is gone does nothing. It receives whether the microphone is now on.
    LocalMediaButtons::switchMicrophone(*m_agoraManager, button, m_remoteMuteMsgStatus, "classroom", [weak = weakSelf()](bool on) {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto shown = self->bar())
            shown->updateLocalAudioMuteStatus(on);
        auto own = self->ownTile();
        if (!own)
            return;
        // The tile stores the opposite of the switch: on=true gives isMuteAudio false.
        own->setIsMuteAudio(!on);
        // The lecturer's big placeholder and, while the local user shares, the list window's
        // placeholder copy the tile's flag, so every view of this user shows the same microphone
        // state.
        if (own->isLecturer() && self->m_videoView)
            self->m_videoView->placeHolderView()->setIsMuteAudio(own->isMuteAudio());
        if (self->localUserShares() && self->m_listWindow)
            self->m_listWindow->placeholderView()->setIsMuteAudio(own->isMuteAudio());
    });
}

// Enables or disables the mute button and the microphone selector together. A received mute-all
// passes false and a received unmute-all passes true.
void CRViewController::updateLocalMuteBtnAndMicBtnStatus(bool enable)
{
    auto shown = bar();
    if (!shown)
        return;
    shown->enableLocalAudioMuteBtn(enable);
    shown->enableLocalAudioSelectorBtn(enable);
}

// === Camera

void CRViewController::localVideoSwitchEvent(ZRBaseButton& button)
{
    closePopView();
    // On success with the camera on, the tile shows its loading image. firstLocalVideoFrame clears
    // the tile's muted-video flag when the first frame arrives. With the camera off, the tile is
    // marked muted at once.
    LocalMediaButtons::switchCamera(*m_agoraManager, button, m_voManager, [weak = weakSelf()](bool on) {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto shown = self->bar())
            shown->updateLocalVideoDisplayStatus(on);
        auto own = self->ownTile();
        if (!own)
            return;
        if (on)
            own->updateStatusImageForLoading();
        else
            own->setIsMuteVideo(true);
    });
}

void CRViewController::zrLocalVideoMute(const Notification&)
{
    // Presses the camera switch only when the camera is still open. A repeated request therefore
    // never turns it back on.
    if (auto shown = bar(); shown && !m_voManager->localVideoClose())
        localVideoSwitchEvent(*shown->localVideoSwitch());
}

void CRViewController::zrLocalVideoNoMute(const Notification&)
{
    // The opposite case: the switch is pressed only when the camera is closed.
    if (auto shown = bar(); shown && m_voManager->localVideoClose())
        localVideoSwitchEvent(*shown->localVideoSwitch());
}

// === Device menus

void CRViewController::videoSelectorEvent(ZRBaseButton& button)
{
    closePopView();
    auto shown = bar();
    if (!shown)
        return;
    // The menu's appearance must not hide the bar.
    m_videoView->setIgnoreExitedEvent(true);
    // The request carries the bar, the pressed button, the bar's bottom view and a callback. The
    // callback holds the bar weakly, sets the video selector status back to true, and does nothing
    // once the bar is gone.
    m_deviceMenus->getDeviceVideoForClass({ shown, button.weakAs<View>(), shown->bottomView(),
        [weakBar = shown->weakAs<YBControlBar>()] {
            if (auto enabled = weakBar.lock())
                enabled->updateLocalVideoSelectorStatus(true);
        } });
}

void CRViewController::micSelectorEvent(ZRBaseButton& button)
{
    closePopView();
    auto shown = bar();
    if (!shown)
        return;
    // As for the camera menu, the bar ignores the exit event while the microphone menu appears.
    m_videoView->setIgnoreExitedEvent(true);
    m_deviceMenus->getDeviceAudioForClass({ shown, button.weakAs<View>(), shown->bottomView(),
        [weakBar = shown->weakAs<YBControlBar>()] {
            if (auto enabled = weakBar.lock())
                enabled->updateLocalAudioSelectorStatus(true);
        } });
}

// === Volume

void CRViewController::localVolumeEvent(ZRBaseButton&) { changeVolumeValue(1.0); }

// Places the slider above the control bar. Without a video view the bar height is 0, and a null
// button passes a null frame to the placement helper.
Point CRViewController::getSliderViewAtLocationPoint(const View* button) const
{
    const double barHeight = m_videoView ? m_videoView->controlBar()->frame().height() : 0;
    return VolumeSliderPlace::aboveBar(button ? &button->frame() : nullptr, barHeight);
}

// The volume argument is unused. Each call toggles the slider and places it again.
void CRViewController::changeVolumeValue(double)
{
    auto shown = bar();
    if (!shown)
        return;
    auto button = shown->localVolumeBtn();
    if (m_volumeSlider) {
        // Shown again: the bar stays up while it is open.
        m_videoView->setHasPopView(m_volumeSlider->isHidden());
        m_volumeSlider->setHidden(!m_volumeSlider->isHidden());
    } else {
        // The first press creates the slider already shown and makes the controller its delegate.
        m_videoView->setHasPopView(true);
        m_volumeSlider = create<ZRSliderView>(Rect { getSliderViewAtLocationPoint(button.get()), VolumeSliderPlace::kSize });
        m_volumeSlider->setDelegate(weakAs<ZRSliderViewDelegate>());
    }
    // The slider is set to the current system volume on every press, whether it is opening or
    // closing.
    m_volumeSlider->setVolumeForSlider(SystemVolume::getSystemVolume());
    auto host = window();
    // Requires a window as well as the overlay. If either is missing, the slider falls back to the
    // controller's own view.
    if (localUserShares() && m_shareScreenWindow && host) {
        // The room window is the strip: the slider opens in the overlay above it.
        m_volumeSlider->setFrame(VolumeSliderPlace::overStrip(host->frame(), m_shareScreenWindow->frame(), button->frame()));
        m_shareScreenWindow->contentView()->addSubview(m_volumeSlider);
        return;
    }
    // The frame is recomputed on every press, so the slider follows the button if the bar has
    // moved.
    m_volumeSlider->setFrame({ getSliderViewAtLocationPoint(button.get()), VolumeSliderPlace::kSize });
    view()->addSubview(m_volumeSlider);
}

// === Layout

void CRViewController::localLayoutEvent(ZRBaseButton& button)
{
    closePopView();
    // The button's status is the layout itself: true selects show-all and false selects the
    // lecturer layout. The mode is stored even when there is no video view to update.
    button.setCustomStatus(!button.customStatus());
    m_voManager->setYbType(button.customStatus() ? RoomOperationState::kShowAll : RoomOperationState::kLecturerLayout);
    if (!m_videoView)
        return;
    // The root layout is refreshed before the local layout is adjusted for the new mode.
    m_videoView->updateRootViewLayout();
    if (m_voManager->ybType() == RoomOperationState::kShowAll)
        modifyShowAllLocalLayout();
    else
        modifyLecturerLocalLayout();
}

void CRViewController::mouseClickDouble(const Notification& notification)
{
    // A double click has no effect in the show-all layout or while a share runs. Otherwise, the
    // tile's userID from the notification becomes the lecturer. A notification without that key
    // does nothing.
    if (m_voManager->ybType() == RoomOperationState::kShowAll || m_voManager->classStatusType() == RoomOperationState::kShareRuns)
        return;
    auto id = notification.info.find("userID");
    if (id != notification.info.end())
        switchUserVideoLecturer(id->second);
}

void CRViewController::switchUserVideoLecturer(const std::string& userID)
{
    // The lecturer ID is stored first, so the layout update reads the new lecturer.
    m_voManager->setLecturerID(userID);
    if (m_videoView)
        m_videoView->updateUserStreamLecturerLayout();
}

// === All remote video

void CRViewController::shutRemoteVideoEvent(ZRBaseButton& button)
{
    closePopView();
    // The button ignores clicks while the media call runs, so a second press cannot start a second
    // call. It is released whatever the result.
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    // Asks to mute when the status is false (videos on). Only a result of 0 changes anything. For
    // example, with status false, the call passes true, and on 0 the variable off becomes true for
    // the button, the manager, the bar and every online tile.
    if (m_agoraManager->muteRemoteAllVideoStreamForUser(!button.customStatus()) == 0) {
        const bool off = !button.customStatus();
        button.setCustomStatus(off);
        m_voManager->setIsMuteAllRemoteVideo(off);
        if (auto shown = bar())
            shown->updateStreamVideoMuteStatus(off);
        for (const auto& id : m_voManager->onlineUsers()) {
            // The local user's own tile is never marked, since this switch covers only remote
            // video.
            if (id == m_userID)
                continue;
            if (auto tile = m_videoView ? m_videoView->tileFor(id) : nullptr)
                tile->setIsMuteVideo(off);
        }
    }
    button.setIgnoresClick(false);
}

// The participant column's mode buttons: each asks for the mode it shows,
// so a press never turns the videos the other way.
void CRViewController::zrRemoteVideoMute(const Notification&)
{
    if (auto shown = bar(); shown && !shown->shutRemoteVideoBtn()->customStatus())
        shutRemoteVideoEvent(*shown->shutRemoteVideoBtn());
}

void CRViewController::zrRemoteVideoNoMute(const Notification&)
{
    if (auto shown = bar(); shown && shown->shutRemoteVideoBtn()->customStatus())
        shutRemoteVideoEvent(*shown->shutRemoteVideoBtn());
}
