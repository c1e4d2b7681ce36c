// The one-to-one room's local media: microphone, camera, the device menus,
// switching remote video off and on (all at once or one child window at a
// time) and the volume panel.
#include "rooms/one_to_one/ZRVideoViewController.h"

#include "platform/ui/Window.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/LocalMediaButtons.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoView.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "services/util/SystemVolume.h"
#include "shell/widgets/MenuView.h"
#include "shell/widgets/ZRBaseButton.h"

#include <cmath>

using namespace platform;

void ZRVideoViewController::muteEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    // This room has no mute-all: nothing holds the microphone.
    LocalMediaButtons::switchMicrophone(*m_agoraManager, button, false, "one-to-one room",
        [weak = weakAs<ZRVideoViewController>()](bool on) {
            // The room is held weakly, so a room that has gone is skipped. The control bar is
            // updated only while the video view exists.
            if (auto room = weak.lock(); room && room->m_videoView)
                room->m_videoView->controlBar()->updateLocalAudioMuteStatus(on);
        });
}

void ZRVideoViewController::localVideoSwitchEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    // The callback also marks the own tile's video muted when the camera is off, so the tile and
    // the control bar agree.
    LocalMediaButtons::switchCamera(*m_agoraManager, button, m_voManager, [weak = weakAs<ZRVideoViewController>()](bool on) {
        auto room = weak.lock();
        if (!room)
            return;
        if (room->m_videoView)
            room->m_videoView->controlBar()->updateLocalVideoDisplayStatus(on);
        if (auto own = room->canvasFor(room->m_userID))
            own->setMuteVideoStream(!on);
    });
}

// === From the child windows

void ZRVideoViewController::zrLocalVideoMute(const Notification&)
{
    // Switches only while the camera is on, so a repeated mute notice cannot toggle it back on.
    if (!m_voManager->localVideoClose() && m_videoView)
        localVideoSwitchEvent(*m_videoView->controlBar()->localVideoSwitch());
}

void ZRVideoViewController::zrLocalVideoNoMute(const Notification&)
{
    // The reverse guard: switches only while the camera is off.
    if (m_voManager->localVideoClose() && m_videoView)
        localVideoSwitchEvent(*m_videoView->controlBar()->localVideoSwitch());
}

void ZRVideoViewController::zrRemoteVideoMute(const Notification& notification)
{
    // Only a child window's post, which names its user, switches one video.
    if (auto user = notification.info.find("userID"); user != notification.info.end())
        modifyShutRemoteVideoButtonStatus(true, user->second);
}

void ZRVideoViewController::zrRemoteVideoNoMute(const Notification& notification)
{
    // A notice without a userID is ignored.
    if (auto user = notification.info.find("userID"); user != notification.info.end())
        modifyShutRemoteVideoButtonStatus(false, user->second);
}

void ZRVideoViewController::modifyShutRemoteVideoButtonStatus(bool mute, const std::string& userId)
{
    // The stream is switched on every call; the tile and the all-off state follow.
    m_agoraManager->muteRemoteVideoStreamForUser(mediaUserIDFromText(userId), mute);
    auto canvas = canvasFor(userId);
    auto setAllOff = [this](bool off) {
        m_voManager->setRemoteVideoCloseAll(off);
        if (m_videoView) {
            m_videoView->controlBar()->shutRemoteVideoBtn()->setCustomStatus(off);
            m_videoView->controlBar()->updateStreamVideoMuteStatus(off);
        }
    };
    // Turning one remote back on always clears the all-off state, since at least one remote is now
    // on.
    if (!mute) {
        setAllOff(false);
        if (canvas)
            canvas->setLocalMuteRemoteVideoSream(false);
        return;
    }
    if (canvas)
        canvas->setLocalMuteRemoteVideoSream(true);
    // All-off is set only when every other online user's tile is muted locally, and a missing tile
    // counts as on. Example: with three online, both remotes muted gives all-off, while one muted
    // leaves the state unchanged.
    bool allOff = true;
    for (const auto& id : m_voManager->onlineUsers()) {
        if (id == m_userID)
            continue;
        auto other = canvasFor(id);
        if (!other || !other->localMuteRemoteVideoSream())
            allOff = false;
    }
    if (allOff)
        setAllOff(true);
}

void ZRVideoViewController::shutRemoteVideoEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    // ignoresClick blocks a second click until both loops have finished.
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    // The new state is the opposite of the button's current one.
    bool off = !button.customStatus();
    // A copy of the list, so both loops go over the same users even if the online list changes
    // meanwhile.
    const auto users = m_voManager->onlineUsers();
    for (const auto& id : users)
        if (id != m_userID)
            m_agoraManager->muteRemoteVideoStreamForUser(mediaUserIDFromText(id), off);
    button.setCustomStatus(off);
    m_voManager->setRemoteVideoCloseAll(off);
    if (m_videoView)
        m_videoView->controlBar()->updateStreamVideoMuteStatus(off);
    for (const auto& id : users)
        if (id != m_userID)
            if (auto canvas = canvasFor(id))
                canvas->setLocalMuteRemoteVideoSream(off);
    button.setIgnoresClick(false);
}

// === Device menus

Point ZRVideoViewController::getMenuAtLocationPoint(const ZRBaseButton& button, const MenuView& menu)
{
    // The position comes from the button, the control bar's bottom view and the menu's item count.
    return RoomDeviceMenus::getMenuAtLocationPoint(
        button, *videoView()->controlBar()->bottomView(), menu.getMenuItemsCount());
}

RoomDeviceMenus::Anchor ZRVideoViewController::menuAnchor(
    const std::shared_ptr<ZRBaseButton>& arrow, void (ZRControlBar::*enable)(bool))
{
    const auto& bar = videoView()->controlBar();
    std::weak_ptr<ZRControlBar> weakBar = bar;
    // The control bar is held weakly, and the given member is called with true only if the bar
    // still exists.
    return RoomDeviceMenus::Anchor { bar, arrow, bar->bottomView(), [weakBar, enable] {
                                        if (auto shown = weakBar.lock())
                                            ((*shown).*enable)(true);
                                    } };
}

void ZRVideoViewController::micSelectorEvent(ZRBaseButton&)
{
    hideVolumeSlider();
    m_deviceMenus->getDeviceAudioForClass(
        menuAnchor(videoView()->controlBar()->localMicSelector(), &ZRControlBar::updateLocalAudioSelectorStatus));
}

void ZRVideoViewController::videoSelectorEvent(ZRBaseButton&)
{
    hideVolumeSlider();
    m_deviceMenus->getDeviceVideoForClass(
        menuAnchor(videoView()->controlBar()->localVideoSelector(), &ZRControlBar::updateLocalVideoSelectorStatus));
}

// === Volume

Point ZRVideoViewController::getSliderViewAtLocationPoint(const ZRBaseButton& button)
{
    // Centres the panel on the button: x = button.x + (button.width − panel.width) / 2, and y is
    // the control bar's height plus 5. Example: a button at x 100, 40 wide, with a panel 200 wide
    // gives x = 20.
    return { button.frame().x() + (button.frame().width() - kVolumePanelSize.width) / 2,
        videoView()->controlBar()->frame().height() + 5 };
}

void ZRVideoViewController::localVolumeEvent(ZRBaseButton&) { changeVolumeValue(1.0); }

void ZRVideoViewController::changeVolumeValue(double)
{
    const auto& button = videoView()->controlBar()->localVolumeBtn();
    // The first call creates the panel; later calls toggle whether it is shown. In both cases it
    // then gets the system volume and a new place.
    if (m_volumeSlider) {
        m_volumeSlider->setHidden(!m_volumeSlider->isHidden());
    } else {
        m_volumeSlider = create<ZRSliderView>(Rect { getSliderViewAtLocationPoint(*button), kVolumePanelSize });
        m_volumeSlider->setDelegate(weakAs<ZRSliderViewDelegate>());
    }
    m_volumeSlider->setVolumeForSlider(SystemVolume::getSystemVolume());
    auto host = roomWindow();
    // During the own share the panel goes into the share overlay, placed in its coordinates.
    // Example: a room at x 100 and an overlay at x 0 give d = 100, so x is 100 plus the button's
    // centred offset; y is the room's top minus the overlay's y, plus 10.
    if (ownUserShares() && host) {
        const auto& overlay = shareScreenWindow();
        Rect room = host->frame();
        Rect area = overlay->frame();
        double y = (room.y() + room.height()) - area.y() + 10;
        double d = area.x() < 0 ? std::abs(area.x()) - std::abs(room.x()) : std::abs(room.x()) - std::abs(area.x());
        double x = d + button->frame().x() + (button->frame().width() - kVolumePanelSize.width) / 2;
        m_volumeSlider->setFrame({ x, y, kVolumePanelSize.width, kVolumePanelSize.height });
        overlay->contentView()->addSubview(m_volumeSlider);
        return;
    }
    m_volumeSlider->setFrame({ getSliderViewAtLocationPoint(*button), kVolumePanelSize });
    view()->addSubview(m_volumeSlider);
}
