// The local microphone and camera, all remote video, the device menus, the
// volume panel, the teacher's mute-all and the room's audio commands.
#include "rooms/small_class/YBViewController.h"

#include "rooms/small_class/YBRoomModes.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomCommandRights.h"
#include "rooms/common/LocalMediaButtons.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/SystemVolume.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"

#include <cmath>

using namespace platform;

namespace {
using namespace YBRoomModes;
// The volume slider is 40 wide and 190 tall. Its width is used to center it on the volume button.
constexpr Size kSliderSize { 40, 190 };
// This is the gap above the control bar: the slider's y is the bar's height plus 5.
constexpr double kSliderGap = 5;
// This is the distance the slider sits above the strip inside the overlay while the own share
// runs.
constexpr double kSliderAboveStrip = 10;
}

// === Microphone

void YBViewController::muteEvent(ZRBaseButton& button)
{
    closePopView();
    // The callback receives the new microphone state. The bar shows it as is, and the own tile
    // shows the inverse as its mute flag.
    LocalMediaButtons::switchMicrophone(*m_agoraManager, button, m_remoteMuteMsgStatus, "small class", [weak = weakSelf()](bool on) {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_videoView)
            self->m_videoView->controlBar()->updateLocalAudioMuteStatus(on);
        // The own tile may not exist yet, so its update is skipped in that case.
        if (auto tile = self->tileFor(self->ownID()))
            tile->setIsMuteAudio(!on);
    });
}

// Both the mute button and the microphone selector are disabled while the teacher's mute-all
// holds, and enabled again when it is lifted.
void YBViewController::updateLocalMuteBtnAndMicBtnStatus(bool enable)
{
    if (!m_videoView)
        return;
    m_videoView->controlBar()->enableLocalAudioMuteBtn(enable);
    m_videoView->controlBar()->enableLocalAudioSelectorBtn(enable);
}

// A null notification is a local call and skips the sender check. A message is obeyed only when
// its sender matches the stored mute-all sender.
void YBViewController::audioMuteAll(const Notification* notification)
{
    if (!m_videoView)
        return;
    if (notification && !RoomCommandRights::acceptStoredMuteAllSender(*m_skManager, m_muteAllSender, "small class"))
        return;
    auto microphone = m_videoView->controlBar()->buttonMute();
    // The button's status is set first, and then the same path as a click runs. The flag is set
    // only after muteEvent, so that call still sees it cleared.
    microphone->setCustomStatus(true);
    muteEvent(*microphone);
    m_remoteMuteMsgStatus = true;
    updateLocalMuteBtnAndMicBtnStatus(false);
}

void YBViewController::audioUnMuteAll(const Notification* notification)
{
    if (!m_videoView)
        return;
    // The teacher's leaving frees the microphone without a message.
    if (notification && !RoomCommandRights::acceptStoredMuteAllSender(*m_skManager, m_muteAllSender, "small class"))
        return;
    // Here the flag is cleared before muteEvent, so that call sees it cleared as well.
    m_remoteMuteMsgStatus = false;
    auto microphone = m_videoView->controlBar()->buttonMute();
    microphone->setCustomStatus(false);
    muteEvent(*microphone);
    updateLocalMuteBtnAndMicBtnStatus(true);
}

void YBViewController::allMuteEvent(ZRBaseButton& button)
{
    // ignoresClick turns away a second click while the first is being handled.
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    // While mute-all is already active, the click is released and does nothing, so this button
    // only ever mutes.
    if (button.customStatus()) {
        button.setIgnoresClick(false);
        return;
    }
    // A nonzero result leaves the button unchanged and sends nothing to the group.
    auto result = m_agoraManager->muteRemoteAllAudioStreamForUser(true);
    button.setIgnoresClick(false);
    if (result != 0)
        return;
    // The status always goes from false to true here, because the true case returned above.
    button.setCustomStatus(!button.customStatus());
    if (m_videoView)
        m_videoView->controlBar()->updateAllMuteStatus(button.customStatus());
    // The own id is stored both in the account and in m_muteAllSender, so later mute-all messages
    // are checked against this sender.
    QVAccount::saveMuteAllUserID(QVAccount::getUserID());
    m_muteAllSender = QVAccount::getUserID();
    sendCommand("audioMuteAll", m_skManager->im_group_id());
}

void YBViewController::allUnmuteBtn(ZRBaseButton& button)
{
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    // Unmuting does not check the button's status first. It runs even when mute-all is not active.
    auto result = m_agoraManager->muteRemoteAllAudioStreamForUser(false);
    button.setIgnoresClick(false);
    if (result != 0)
        return;
    if (m_videoView)
        m_videoView->controlBar()->updateAllMuteStatus(false);
    sendCommand("audioUnmuteAll", m_skManager->im_group_id());
}

// The status names the user's current state, so the opposite command is sent to that user alone. A
// status of "1" sends audioUnmuteAll; any other status, or a missing one, sends audioMuteAll.
void YBViewController::clickSingleRemoteMute(const Notification& notification)
{
    auto id = notification.info.find("userID");
    auto status = notification.info.find("status");
    // Without a user id there is no addressee, so nothing is sent.
    if (id == notification.info.end())
        return;
    bool mutedNow = status != notification.info.end() && status->second == "1";
    sendCommand(mutedNow ? "audioUnmuteAll" : "audioMuteAll", id->second);
}

// === Camera

void YBViewController::localVideoSwitchEvent(ZRBaseButton& button)
{
    closePopView();
    // The callback receives the new camera state. An open camera shows loading until its picture
    // arrives. A closed one is marked loading as well as VideoOff.
    LocalMediaButtons::switchCamera(*m_agoraManager, button, m_voManager, [weak = weakSelf()](bool on) {
        auto self = weak.lock();
        if (!self || !self->m_videoView)
            return;
        self->m_videoView->controlBar()->updateLocalVideoDisplayStatus(on);
        auto tile = self->tileFor(self->ownID());
        if (!tile)
            return;
        if (on) {
            tile->setVideoStatusType(VideoStatusType::VideoLoading);
        } else {
            tile->setIsLoading(true);
            tile->setVideoStatusType(VideoStatusType::VideoOff);
        }
        // When the own tile is shown big, the big area copies the tile's status.
        if (self->bigUserID() == tile->userID()) {
            tile->setHostStatus(true);
            self->m_videoView->userBigAreaView()->setVideoStatusType(tile->videoStatusType());
        }
    });
}

void YBViewController::zrLocalVideoMute(const Notification&)
{
    // The switch is toggled only when the camera is open, so a mute notification can never turn
    // the camera on. The opposite handler below acts only when the camera is closed.
    if (m_videoView && !m_voManager->localVideoClose())
        localVideoSwitchEvent(*m_videoView->controlBar()->localVideoSwitch());
}

void YBViewController::zrLocalVideoNoMute(const Notification&)
{
    if (m_videoView && m_voManager->localVideoClose())
        localVideoSwitchEvent(*m_videoView->controlBar()->localVideoSwitch());
}

void YBViewController::zrRemoteVideoMute(const Notification&)
{
    if (m_videoView)
        shutRemoteVideoEvent(*m_videoView->controlBar()->shutRemoteVideoBtn());
}

void YBViewController::zrRemoteVideoNoMute(const Notification&)
{
    if (m_videoView)
        shutRemoteVideoEvent(*m_videoView->controlBar()->shutRemoteVideoBtn());
}

// === All remote video

void YBViewController::shutRemoteVideoEvent(ZRBaseButton& button)
{
    closePopView();
    // ignoresClick turns away a new click while this one runs. Pop-ups are closed even when the
    // click is ignored.
    if (button.ignoresClick() || !m_videoView)
        return;
    button.setIgnoresClick(true);
    // The argument is the new state: a button status of false asks to close all remote video. The
    // interface and the stored state change only when the call returns 0, and the button is
    // released either way.
    if (m_agoraManager->muteRemoteAllVideoStreamForUser(!button.customStatus()) == 0) {
        const bool off = !button.customStatus();
        button.setCustomStatus(off);
        m_voManager->setRemoteVideoCloseAll(off);
        m_videoView->controlBar()->updateStreamVideoMuteStatus(off);
        const bool grid = m_voManager->ybType() == kGrid;
        const auto users = m_voManager->onlineUsers();
        // The copy of the online list is walked. The own tile is skipped because only remote video
        // is affected.
        for (const auto& id : users) {
            if (id == ownID())
                continue;
            auto tile = tileFor(id);
            if (!tile)
                continue;
            if (off) {
                tile->setVideoStatusType(VideoStatusType::VideoOff);
            } else {
                tile->setVideoStatusType(VideoStatusType::Video);
                // In grid mode, turning remote video back on also shows again any tile whose
                // display status was off.
                if (grid && !tile->displayStatus())
                    tile->setDisplayStatus(true);
            }
            // The big participant's tile is a host only in lecturer mode. In both modes the big
            // area copies the tile's status.
            if (bigUserID() == id) {
                tile->setHostStatus(!grid);
                m_videoView->userBigAreaView()->setVideoStatusType(tile->videoStatusType());
            }
        }
    }
    button.setIgnoresClick(false);
}

// === Device menus

void YBViewController::videoSelectorEvent(ZRBaseButton& button)
{
    closePopView();
    if (!m_videoView)
        return;
    // The menu's appearance must not hide the bar.
    m_videoView->setIgnoreExitedEvent(true);
    auto bar = m_videoView->controlBar();
    // The menu receives the bar, a weak handle to the pressed button, and the bar's bottom view.
    // Its callback marks the selector again only if the bar still exists.
    m_deviceMenus->getDeviceVideoForClass({ bar, button.weakAs<View>(), bar->bottomView(),
        [weakBar = bar->weakAs<YBControlBar>()] {
            if (auto shown = weakBar.lock())
                shown->updateLocalVideoSelectorStatus(true);
        } });
}

void YBViewController::micSelectorEvent(ZRBaseButton& button)
{
    closePopView();
    if (!m_videoView)
        return;
    m_videoView->setIgnoreExitedEvent(true);
    auto bar = m_videoView->controlBar();
    m_deviceMenus->getDeviceAudioForClass({ bar, button.weakAs<View>(), bar->bottomView(),
        [weakBar = bar->weakAs<YBControlBar>()] {
            if (auto shown = weakBar.lock())
                shown->updateLocalAudioSelectorStatus(true);
        } });
}

// === Volume

void YBViewController::localVolumeEvent(ZRBaseButton&) { changeVolumeValue(1.0); }

// Worked example: a button at x 200 and 60 wide, over a 50-high bar, gives 200 + (60 - 40) / 2 =
// 210 and y 50 + 5 = 55. Without a video view the bar height counts as 0, so y is 5.
Point YBViewController::getSliderViewAtLocationPoint(const View& button) const
{
    auto frame = button.frame();
    double barHeight = m_videoView ? m_videoView->controlBar()->frame().height() : 0;
    return { frame.x() + (frame.width() - kSliderSize.width) / 2, barHeight + kSliderGap };
}

// The value passed in is not used. Each call toggles the slider, or creates it on the first call.
void YBViewController::changeVolumeValue(double)
{
    if (!m_videoView)
        return;
    auto button = m_videoView->controlBar()->localVolumeBtn();
    if (m_volumeSlider) {
        // After the toggle, the view's pop-up flag matches whether the slider is visible: it is
        // true when a hidden slider is shown and false when a shown slider is hidden.
        m_videoView->setHasPopView(false);
        if (m_volumeSlider->isHidden())
            m_videoView->setHasPopView(true);
        m_volumeSlider->setHidden(!m_volumeSlider->isHidden());
    } else {
        m_videoView->setHasPopView(true);
        auto origin = getSliderViewAtLocationPoint(*button);
        // The slider is created on the first call with the size given above. The controller
        // becomes its delegate through a weak reference.
        m_volumeSlider = create<ZRSliderView>(Rect { origin, kSliderSize });
        m_volumeSlider->setDelegate(weakAs<ZRSliderViewDelegate>());
    }
    // Every toggle reloads the slider's value from the system volume.
    m_volumeSlider->setVolumeForSlider(SystemVolume::getSystemVolume());
    auto host = window();
    if (localUserShares() && m_shareScreenWindow && host) {
        // Over the strip, in the overlay that covers the screen above it.
        auto room = host->frame();
        auto overlay = m_shareScreenWindow->frame();
        // Worked example: a room window at y 800 and 60 high, with an overlay at y 0, puts the
        // slider at y 800 + 60 - 0 + 10 = 870.
        double y = room.y() + room.height() - overlay.y() + kSliderAboveStrip;
        // d is the room's horizontal offset within the overlay. An overlay at x 0 with the room at
        // x 100 gives d = 100. An overlay and room both at x -1440 give d = 0.
        double d = overlay.x() < 0 ? std::abs(overlay.x()) - std::abs(room.x()) : std::abs(room.x()) - std::abs(overlay.x());
        double x = d + button->frame().x() + (button->frame().width() - kSliderSize.width) / 2;
        m_volumeSlider->setFrame({ x, y, kSliderSize.width, kSliderSize.height });
        m_shareScreenWindow->contentView()->addSubview(m_volumeSlider);
        return;
    }
    // Outside the own share, the slider sits under the button in the room view. Each call adds it
    // to the parent that currently applies.
    m_volumeSlider->setFrame({ getSliderViewAtLocationPoint(*button), kSliderSize });
    view()->addSubview(m_volumeSlider);
}

// === Root view

void YBViewController::clickBigView() { closePopView(); }

// Hiding the control bar also hides the volume slider.
void YBViewController::hiddenControlBar() { hideVolumeSlider(); }
