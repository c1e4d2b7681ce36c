// Sharing the screen: the local share (the strip, the overlay, the column)
// and another participant's share shown full screen.
#include "rooms/classroom/OnlineUserOrder.h"
#include "rooms/classroom/CRViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRPlaceholderView.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomCommandRights.h"
#include "rooms/common/ShareStrip.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/realtime/RoomMessageActions.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/MediaUserID.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"

#include <algorithm>

using namespace platform;

// === The share button

void CRViewController::shareScreenEvent(ZRBaseButton& button)
{
    Log::write("classroom: share button pressed");
    closePopView();
    // A false answer from holdButton ends the press here, before any message is built or sheet
    // shown.
    if (!ShareStrip::holdButton(button))
        return;
    // The button's custom status is true while the local share runs. It picks the message sent and
    // which way the toggle goes.
    const bool sharing = button.customStatus();
    auto message = roomMessage(sharing ? RoomMessageActions::StopShareScreen : RoomMessageActions::StartShareScreen,
        m_skManager->im_group_id());
    std::shared_ptr<View> sheetParent = view();
    // When a running local share is being stopped, the confirmation sheet goes on the share
    // overlay, since the host window is shrunk to the strip for the share.
    if (sharing && m_voManager->classStatusType() == RoomOperationState::kShareRuns && m_shareScreenWindow)
        sheetParent = m_shareScreenWindow->contentView();
    auto weakButton = button.weakAs<ZRBaseButton>();
    auto release = ShareStrip::releaseOf(button);
    // The confirmation runs later, so it holds the controller and the button weakly and does
    // nothing once either is gone; release runs in every case.
    auto confirmed = [weak = weakSelf(), weakButton, message, sharing, release] {
        auto self = weak.lock();
        auto pressed = weakButton.lock();
        if (self && pressed && self->m_leaving.isRunning()) {
            // The status flips before the begin or end call, and the bar's share button is then
            // redrawn from the flipped value.
            pressed->setCustomStatus(!pressed->customStatus());
            if (sharing) {
                // The whiteboard closes once the capture has stopped.
                self->endShareScreen(message);
            } else {
                self->beginShareScreen(message);
            }
            if (auto shown = self->bar())
                shown->updateShareVideoStatus(pressed->customStatus());
        }
        release();
    };
    ShareStrip::confirmToggle(sharing, sheetParent, confirmed, release);
}

// === The local share

void CRViewController::beginShareScreen(const RtmMsgData& message)
{
    auto own = ownTile();
    // The saved camera status is true only if the own tile exists with its video muted. Then the
    // camera switch is pressed for the share, and endShareScreen presses it again.
    m_voManager->setSaveLocalVideoStatus(own && own->isMuteVideo());
    const bool cameraGoesOn = m_voManager->saveLocalVideoStatus();
    if (cameraGoesOn) {
        Log::write("classroom: the camera goes on for the share");
        if (auto shown = bar())
            localVideoSwitchEvent(*shown->localVideoSwitch());
    }
    // The start is deferred through m_pendingShareStart, which is told whether the camera was just
    // switched; endShareScreen cancels it if the share is stopped while still pending.
    m_pendingShareStart.schedule(cameraGoesOn, [weak = weakSelf(), message] {
        if (auto self = weak.lock())
            self->performShareScreenEvent(message);
    });
}

void CRViewController::performShareScreenEvent(const RtmMsgData& message)
{
    auto host = window();
    // Nothing starts without a host window and video view, or once m_leaving no longer reports
    // running.
    if (!host || !m_videoView || !m_leaving.isRunning())
        return;
    // The stored sharer becomes the local user before the capture; endShareScreen blanks it at its
    // end.
    QVAccount::saveShareUserID(m_userID);
    // The last mouse click, when it belongs to a window, is converted to screen coordinates and
    // kept as the share button's point.
    if (auto pressed = m_voManager->eventMouseClick(); pressed && pressed->window())
        m_voManager->setAtScreenPointForShareBtn(pressed->window()->convertPointToScreen(pressed->locationInWindow()));
    // The current screen and the host placement are saved so endShareScreen can put the window
    // back with restorePlacement.
    m_voManager->setSaveScreen(ZRTools::getCurrentWindowOnScreen());
    m_voManager->setSaveRootWindowPlacement(host->placement());
    auto overlay = shareScreenWindow();
    auto column = listWindow();
    ShareStrip::attach(*host, { overlay, column });
    const auto area = overlay->resetShareScreenArea();
    // A failed capture undoes the preparations and returns before any tile, message or state
    // changes.
    if (!ShareStrip::beginCapture(*m_agoraManager, area, "classroom")) {
        undoSharePreparations();
        return;
    }
    if (auto own = ownTile())
        own->setIsSharer(true);
    m_rtmManager->sendTextMessage(message);
    m_voManager->setClassStatusType(RoomOperationState::kShareRuns);
    // The column shows as a list while all remote video is muted, and is sized for the current
    // count of online users.
    column->setIsListStatus(m_voManager->isMuteAllRemoteVideo());
    column->layoutForUserVideoStreamArea(static_cast<std::int64_t>(m_voManager->onlineUsers().size()));

    ShareStrip::enterStrip(*host);
    if (m_voManager->ybType() == RoomOperationState::kShowAll)
        m_videoView->resetRootViewLayout();
    // The strip lies right under the captured area.
    host->setFrame({ 0, area.y() - ShareStrip::StripSize.height, ShareStrip::StripSize.width, ShareStrip::StripSize.height },
        Display::Now);
    m_videoView->hiddenSubviewsAll(true);
    // The video area's subviews are hidden and the bar takes its strip arrangement, so only the
    // bar shows in the strip.
    m_videoView->controlBar()->activeUpdateLayoutForShareScreen();
    m_videoView->displayControlBar(true);
    overlay->setFrame(area, Display::Now);
    ShareStrip::keepClearOf(*host, overlay);
    // Clicks reach the shared screen until the whiteboard is opened.
    overlay->setIgnoresMouseEvents(true);
    // The arrow cursor is only recorded here, not applied at once.
    setOverlayCursor(ZRShareScreenWindow::CursorArrow, false);
    column->resetShowOriginOnScreen();
}

LocalShareLook CRViewController::shareLook()
{
    auto weak = weakSelf();
    // The look reaches the bar through the controller it is given, and detaches the share windows
    // through a weak self, so the look never keeps the controller alive.
    return controlBarShareLook(weak, [](const CRViewController& room) { return room.bar(); }, [weak] {
        if (auto self = weak.lock())
            self->detachShareWindows();
    });
}

// Used when a share is stopped while pending or its capture fails to begin.
void CRViewController::undoSharePreparations() { undoShareThatNeverBegan(shareLook(), *m_voManager); }

void CRViewController::detachShareWindows()
{
    ShareStrip::detachAndHide(window(), { m_shareScreenWindow, m_listWindow });
}

bool CRViewController::endShareScreen(const RtmMsgData& message)
{
    if (m_pendingShareStart.cancel()) {
        // Stopped before the capture began: it never will.
        Log::write("classroom: the share is stopped before its start");
        undoSharePreparations();
        return true;
    }
    // Any non-zero result from the capture stop counts as failure, and the caller gets false with
    // the share state untouched.
    if (m_agoraManager->endShareScreenWindowByAgora() != 0) {
        // The capture runs on, and so does everything that belongs to it.
        Log::write("classroom: the screen capture did not stop");
        keepShareThatDidNotStop(shareLook());
        return false;
    }
    auto own = ownTile();
    if (own)
        own->setIsSharer(false);
    m_rtmManager->sendTextMessage(message);
    auto host = window();
    if (host) {
        ShareStrip::leaveStrip(*host);
        // The host leaves the strip and takes back the placement saved when the share began.
        ShareStrip::restorePlacement(*host, m_voManager->saveRootWindowPlacement());
    }
    // The column's placeholder is removed only if it currently sits in the own tile.
    if (m_listWindow && own && m_listWindow->placeholderView()->superview() == own)
        m_listWindow->placeholderView()->removeFromSuperview();
    m_voManager->setClassStatusType(RoomOperationState::kNormal);
    if (m_voManager->ybType() == RoomOperationState::kShowAll) {
        if (m_videoView)
            m_videoView->updateRootViewLayout();
        modifyShowAllLocalLayout();
    } else {
        modifyLecturerLocalLayout();
    }
    if (m_videoView) {
        m_videoView->hiddenSubviewsAll(false);
        m_videoView->controlBar()->resetUpdateLayoutForEndShareScreen();
    }
    // Closing the whiteboard also turns its bar button back off.
    cleanWhiteBoard();
    // The next share starts in pointer mode, the overlay letting clicks through.
    if (m_shareScreenWindow) {
        m_shareScreenWindow->setIgnoresMouseEvents(true);
        setOverlayCursor(ZRShareScreenWindow::CursorArrow, true);
    }
    detachShareWindows();
    // The switch is pressed again only if the camera was turned on for the share; the saved status
    // then takes localVideoClose().
    if (m_voManager->saveLocalVideoStatus()) {
        if (auto shown = bar())
            localVideoSwitchEvent(*shown->localVideoSwitch());
        m_voManager->setSaveLocalVideoStatus(m_voManager->localVideoClose());
    }
    // The stored sharer is blanked last, after everything else is undone.
    QVAccount::saveShareUserID(std::string());
    return true;
}

// === Another participant's share

void CRViewController::remoteUserStartShareScreen(const Notification&)
{
    Log::write("classroom: a remote share starts");
    // A running share, the local one too, goes on.
    if (!RoomCommandRights::acceptStoredShareStart(*m_skManager, sharerRecord(), "classroom"))
        return;
    auto sharer = QVAccount::getShareUserID().value_or(std::string());
    // A sharer who is not in the online list has the stored sharer restored from the record, and
    // nothing is shown.
    if (!OnlineUserOrder::contains(m_voManager->onlineUsers(), sharer)) {
        RoomCommandRights::restoreStoredSharer(sharerRecord());
        return;
    }
    m_voManager->setClassStatusType(RoomOperationState::kShareRuns);
    // The id is kept so that receiveMsgBeginShareScreen and the stop handler find the same user.
    m_remoteSharerID = sharer;
    auto host = window();
    if (host)
        RoomLeaving::enterFullScreenForShare(*m_voManager, *host);
    receiveMsgBeginShareScreen();
    if (m_videoView)
        m_videoView->displayControlBar(true);
}

void CRViewController::receiveMsgBeginShareScreen()
{
    const auto sharerID = m_remoteSharerID.value_or(std::string());
    auto sharer = m_videoView ? m_videoView->tileFor(sharerID) : nullptr;
    if (!sharer)
        return;
    // While mute-all is on, all remote video is unmuted first so the sharer's stream can show;
    // remoteUserStopShareScreen mutes it all again.
    if (m_voManager->isMuteAllRemoteVideo())
        m_agoraManager->muteRemoteAllVideoStreamForUser(false);
    m_agoraManager->muteRemoteVideoStreamForUser(mediaUserIDFromText(sharerID), false);
    sharer->setIsSharer(true);
    sharer->setHidden(false);
    closePopView();
    m_videoView->hiddenTopViewByRemoteShare(sharerID);
    // Every other online user's tile is hidden and unmarked, and their remote video is muted,
    // skipping the local id.
    for (const auto& id : m_voManager->onlineUsers()) {
        if (id == sharerID)
            continue;
        if (id != m_userID)
            m_agoraManager->muteRemoteVideoStreamForUser(mediaUserIDFromText(id), true);
        if (auto tile = m_videoView->tileFor(id)) {
            tile->setIsSharer(false);
            tile->setHidden(true);
        }
    }
    Log::write("classroom: showing the share of " + sharerID);
    m_videoView->controlBar()->passiveUpdateLayoutForShareScreen();
}

void CRViewController::remoteUserStopShareScreen(const Notification& notification)
{
    Log::write("classroom: a remote share ends");
    closePopView();
    // An empty notification name marks a direct call, which skips the rights check; a received
    // notification needs a remote sharer and must pass the check, or the stored sharer is
    // restored.
    const bool received = !notification.name.empty();
    if (received) {
        // Only the local user ends the local share.
        if (!m_remoteSharerID
            || !RoomCommandRights::acceptStoredShareStop(*m_skManager, sharerRecord(), localUserShares(), "classroom")) {
            RoomCommandRights::restoreStoredSharer(sharerRecord());
            return;
        }
    }
    // The sharer comes from m_remoteSharerID, or else from the stored share user id.
    const auto sharerID = m_remoteSharerID.value_or(QVAccount::getShareUserID().value_or(std::string()));
    auto sharer = m_videoView ? m_videoView->tileFor(sharerID) : nullptr;
    // Nothing is undone if no share is running or the sharer's tile cannot be found.
    if (m_voManager->classStatusType() == RoomOperationState::kNormal || !sharer)
        return;
    m_videoView->controlBar()->resetUpdateLayoutForEndShareScreen();
    auto host = window();
    if (host && RoomLeaving::leaveFullScreenEnteredForShare(*m_voManager, *host))
        Log::write("classroom: left the share's full screen");
    if (host)
        RoomLeaving::restoreAfterRemoteShare(*host);
    sharer->setIsSharer(false);
    // The stored and the kept sharer are both cleared before the state returns to normal.
    QVAccount::saveShareUserID(std::string());
    m_remoteSharerID.reset();
    m_voManager->setClassStatusType(RoomOperationState::kNormal);
    if (m_voManager->ybType() == RoomOperationState::kShowAll)
        modifyShowAllLocalLayout();
    else
        modifyLecturerLocalLayout();
    m_videoView->initBarTimer();
    // Mute-all is applied again, reversing the unmute in receiveMsgBeginShareScreen.
    if (m_voManager->isMuteAllRemoteVideo())
        m_agoraManager->muteRemoteAllVideoStreamForUser(true);
}
