// Sharing the screen (as the sharer and as a viewer) and the whiteboard over it.
#include "rooms/small_class/YBViewController.h"

#include "rooms/small_class/YBRoomModes.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomCommandRights.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/common/ShareStrip.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"

#include <algorithm>

using namespace platform;

namespace {
using namespace YBRoomModes;
}

// === The share button

void YBViewController::shareScreenEvent(ZRBaseButton& button)
{
    Log::write("small class: share button pressed");
    closePopView();
    // holdButton refusing means the button is already held, so the press ends here. The release
    // obtained below is used on both the confirm path and the cancel path.
    if (!ShareStrip::holdButton(button))
        return;
    // A status of true means the own share is running, so the stop command is prepared. Otherwise
    // the start command is prepared. The message is built before the confirmation.
    const bool sharing = button.customStatus();
    auto message = command(sharing ? "stopShareScreen" : "startShareScreen", m_skManager->im_group_id());
    std::shared_ptr<View> sheetParent = view();
    // The sheet goes on the overlay only while a share actually runs.
    if (sharing && m_voManager->classStatusType() == kShareRuns && m_shareScreenWindow)
        sheetParent = m_shareScreenWindow->contentView();
    auto weakButton = button.weakAs<ZRBaseButton>();
    auto release = ShareStrip::releaseOf(button);
    // The confirmation holds only weak handles. The release runs even when the controller or the
    // button is gone.
    auto confirmed = [weak = weakSelf(), weakButton, message, sharing, release] {
        auto self = weak.lock();
        auto pressed = weakButton.lock();
        if (self && pressed) {
            // The status is flipped before beginning or ending the share, and the bar then shows
            // the new value.
            pressed->setCustomStatus(!pressed->customStatus());
            if (sharing) {
                // The whiteboard closes once the capture has stopped.
                self->endShareScreen(message);
            } else {
                self->beginShareScreen(message);
            }
            if (self->m_videoView)
                self->m_videoView->controlBar()->updateShareVideoStatus(pressed->customStatus());
        }
        release();
    };
    ShareStrip::confirmToggle(sharing, sheetParent, confirmed, release);
}

// === The own share

void YBViewController::beginShareScreen(const HXCMDMsgModel& message)
{
    // The camera's closed state is saved before the share. When the camera was closed, it is
    // switched on now and switched off again when the share ends.
    m_voManager->setSaveLocalVideoStatus(m_voManager->localVideoClose());
    const bool cameraGoesOn = m_voManager->localVideoClose() && m_videoView;
    if (cameraGoesOn) {
        Log::write("small class: the camera goes on for the share");
        localVideoSwitchEvent(*m_videoView->controlBar()->localVideoSwitch());
    }
    // The start is scheduled according to whether the camera was just switched on. Until it runs,
    // endShareScreen or a leave can cancel it.
    m_pendingShareStart.schedule(cameraGoesOn, [weak = weakSelf(), message] {
        if (auto self = weak.lock())
            self->performShareScreenEvent(message);
    });
}

void YBViewController::performShareScreenEvent(const HXCMDMsgModel& message)
{
    auto host = window();
    // The lesson was left during the wait.
    if (!host || !m_videoView || !m_leaving.isRunning())
        return;
    // The window's placement is saved so endShareScreen can restore it.
    m_voManager->setSaveRootWindowPlacement(host->placement());
    auto overlay = shareScreenWindow();
    auto column = listWindow();
    ShareStrip::attach(*host, { overlay, column });
    auto area = overlay->resetShareScreenArea();
    // If the capture fails, the share is undone before any message is sent or any status changes.
    if (!ShareStrip::beginCapture(*m_agoraManager, area, "small class")) {
        undoShareThatNeverBegan(shareLook(), *m_voManager);
        return;
    }
    // The sharer is recorded and the start message is sent only after the capture has begun. The
    // room enters the share status last.
    QVAccount::saveShareUserID(m_userID);
    m_sharerID = m_userID;
    m_hxWebIMManager->sendCMDMessage(message);
    m_voManager->setClassStatusType(kShareRuns);

    ShareStrip::enterStrip(*host);

    // While this client shares, every room view is hidden and the window becomes the strip.
    m_videoView->updateUserAreaViewLayout(true);
    m_videoView->showAllView()->setHidden(true);
    m_videoView->lecturerView()->setHidden(true);
    m_videoView->remoteShareView()->setHidden(true);
    auto own = ownID();
    if (m_voManager->ybType() == 1) {
        // A big tile other than the own one returns to its placeholder and its own canvas.
        if (auto big = bigUserID(); big && *big != own) {
            if (auto tile = tileFor(*big)) {
                tile->setHostStatus(false);
                tile->displayPlaceholderVideoStream(true);
                tile->updateLayoutForChange(tile->userCanvas(), false);
            }
        }
    }
    m_videoView->controlBar()->activeUpdateLayoutForShareScreen();

    // The window moves to the visible origin of the first screen at strip size, or to the zero
    // point when no screen is found, and the overlay takes the capture area.
    auto screen = ZRTools::getFirstScreen();
    Point corner = screen ? screen->visibleFrame().origin : Point {};
    host->setFrame({ corner, ShareStrip::StripSize }, Display::Now);
    overlay->setFrame(area, Display::Now);
    ShareStrip::keepClearOf(*host, overlay);

    column->resetShowOriginOnScreen();
    // The column's list status follows the button that closes all remote video.
    column->setIsListStatus(m_videoView->controlBar()->shutRemoteVideoBtn()->customStatus());
    column->layoutForUserVideoStreamArea(static_cast<std::int64_t>(m_voManager->onlineUsers().size()));

    if (auto tile = tileFor(own)) {
        tile->setHostStatus(true);
        tile->setIsDistributors(true);
    }
    m_videoView->displayControlBar(true);
    m_videoView->updateControlBarLevel();
}

void YBViewController::endShareScreen(const HXCMDMsgModel& message)
{
    // A cancel that succeeds means the start was still pending.
    if (m_pendingShareStart.cancel()) {
        // Stopped before the capture began: it never will, and a camera
        // switched on for the share goes off again.
        Log::write("small class: the share is stopped before its start");
        undoShareThatNeverBegan(shareLook(), *m_voManager);
        return;
    }
    // A nonzero result means the capture runs on.
    if (m_agoraManager->endShareScreenWindowByAgora() != 0) {
        // The capture runs on, and so does everything that belongs to it.
        Log::write("small class: the screen capture did not stop");
        keepShareThatDidNotStop(shareLook());
        return;
    }
    // With the capture stopped, the whiteboard closes, the status returns to normal, the stop
    // message goes out, and the sharer is cleared.
    cleanWhiteBoard();
    m_voManager->setClassStatusType(kNormal);
    m_hxWebIMManager->sendCMDMessage(message);
    m_sharerID.reset();
    auto host = window();
    if (host) {
        ShareStrip::leaveStrip(*host);
    }
    if (!m_videoView)
        return;
    m_videoView->controlBar()->resetUpdateLayoutForEndShareScreen();
    // The placement saved when the share began is restored.
    if (host)
        ShareStrip::restorePlacement(*host, m_voManager->saveRootWindowPlacement());
    ShareStrip::detachAndHide(host, { m_shareScreenWindow, m_listWindow });
    m_videoView->lecturerView()->setHidden(false);
    m_videoView->showAllView()->setHidden(false);
    m_videoView->remoteShareView()->setHidden(true);
    auto own = ownID();
    if (auto tile = tileFor(own)) {
        tile->setHostStatus(false);
        tile->setIsDistributors(false);
    }
    if (m_voManager->ybType() == kGrid) {
        modifyShowAllLocalLayout();
    } else {
        modifyLecturerLocalLayout();
        if (bigUserID() != own)
            m_videoView->userBigAreaView()->setVideoStatusType(
                m_voManager->remoteVideoCloseAll() ? VideoStatusType::VideoOff : VideoStatusType::Video);
    }
    // A saved true means the camera was closed before the share, so it is switched off again.
    if (m_voManager->saveLocalVideoStatus())
        localVideoSwitchEvent(*m_videoView->controlBar()->localVideoSwitch());
    QVAccount::saveShareUserID(std::string());
}

LocalShareLook YBViewController::shareLook()
{
    // The bundle holds a weak self, a function that finds the control bar, and a function that
    // detaches and hides both share windows. It is passed to the helpers that undo a share that
    // never began and keep one that did not stop.
    auto weak = weakSelf();
    auto barOf = [](const YBViewController& room) {
        return room.m_videoView ? room.m_videoView->controlBar() : nullptr;
    };
    return controlBarShareLook(weak, barOf, [weak] {
        if (auto self = weak.lock())
            ShareStrip::detachAndHide(self->window(), { self->m_shareScreenWindow, self->m_listWindow });
    });
}

// === A remote share

void YBViewController::remoteUserStartShareScreen(const Notification*)
{
    Log::write("small class: a remote share starts");
    // If the rights check rejects the start, the stored sharer is restored before returning.
    if (!RoomCommandRights::acceptStoredShareStart(*m_skManager, m_sharerID, "small class"))
        return;
    auto sharer = QVAccount::getShareUserID();
    // With no view, an offline sharer, or a share already running, the start is refused and the
    // stored sharer is restored.
    if (!m_videoView || !isOnline(*sharer) || m_voManager->classStatusType() == kShareRuns) {
        RoomCommandRights::restoreStoredSharer(m_sharerID);
        return;
    }
    m_sharerID = sharer;
    receiveMsgBeginShareScreen();
    m_voManager->setClassStatusType(kShareRuns);
    m_videoView->displayControlBar(true);
}

void YBViewController::receiveMsgBeginShareScreen()
{
    // A missing sharer id becomes empty, finds no tile, and ends the call.
    auto sharerID = m_sharerID.value_or(std::string());
    auto sharer = tileFor(sharerID);
    if (!sharer)
        return;
    const auto sharerUid = mediaUserIDFromText(sharerID);
    // When all remote video is off, the engine-wide mute is lifted and every remote stream except
    // the sharer's is unmuted. The sharer's stream is unmuted just below.
    if (m_voManager->remoteVideoCloseAll()) {
        m_agoraManager->muteRemoteAllVideoStreamForUser(false);
        for (const auto& id : m_voManager->onlineUsers())
            if (id != ownID() && id != sharerID)
                m_agoraManager->muteRemoteVideoStreamForUser(mediaUserIDFromText(id), false);
    }
    // The sharer's video is received even when its tile was paged off the strip.
    if (sharerID != ownID())
        m_agoraManager->muteRemoteVideoStreamForUser(sharerUid, false);
    closePopView();
    auto host = window();
    if (host)
        RoomLeaving::enterFullScreenForShare(*m_voManager, *host);
    // The sharer gets the stream type opposite to the small one, with an unfilled canvas.
    m_agoraManager->setVideoStreamType(!kSmallStream, sharerUid);
    m_agoraManager->updateVideoCanvas(sharerID, !kFill, sharerID == ownID());
    m_videoView->lecturerView()->setHidden(true);
    m_videoView->userBigAreaView()->setHidden(true);
    m_videoView->showAllView()->setHidden(true);
    m_videoView->remoteShareView()->setHidden(false);
    // Views left from an earlier share are removed. When the sharer is shown big, the big area's
    // borrowed canvas is used instead of the tile's.
    auto previous = m_videoView->remoteShareView()->subviews();
    for (const auto& old : previous)
        old->removeFromSuperview();
    auto big = m_videoView->userBigAreaView();
    if (bigUserID() == sharerID && big->tempCanvas())
        m_videoView->updateRmoteShare(big->tempCanvas());
    else
        m_videoView->updateRmoteShare(sharer->userCanvas());
    m_videoView->updateControlBarLevel();
    m_videoView->controlBar()->passiveUpdateLayoutForShareScreen();
}

void YBViewController::remoteUserStopShareScreen(const Notification* notification)
{
    Log::write("small class: a remote share ends");
    closePopView();
    if (notification) {
        // A stop message is obeyed only while a share runs with a known sharer and the rights
        // check passes. Otherwise the stored sharer is restored.
        const bool shareRuns = m_voManager->classStatusType() == kShareRuns && m_sharerID;
        if (!shareRuns
            || !RoomCommandRights::acceptStoredShareStop(*m_skManager, m_sharerID, localUserShares(), "small class")) {
            RoomCommandRights::restoreStoredSharer(m_sharerID);
            return;
        }
    }
    auto sharerID = m_sharerID.value_or(std::string());
    // Nothing is undone when the sharer is offline or the status is already normal.
    if (!m_videoView || !isOnline(sharerID) || m_voManager->classStatusType() == kNormal)
        return;
    auto sharer = tileFor(sharerID);
    if (!sharer)
        return;
    m_videoView->controlBar()->resetUpdateLayoutForEndShareScreen();
    auto host = window();
    if (host && RoomLeaving::leaveFullScreenEnteredForShare(*m_voManager, *host))
        Log::write("small class: left the share's full screen");
    if (host)
        RoomLeaving::restoreAfterRemoteShare(*host);
    const auto& shown = m_videoView->remoteShareView()->subviews();
    // The first shown view is used only if it is a YBCanvas; otherwise the pointer is null.
    auto shareVideo = shown.empty() ? nullptr : std::dynamic_pointer_cast<YBCanvas>(shown.front());
    const auto sharerUid = mediaUserIDFromText(sharerID);
    const bool local = sharerID == ownID();
    // A sharer shown big keeps the other stream type and an unfilled canvas in the big area. Any
    // other sharer returns to a filled small stream in its tile.
    if (bigUserID() == sharerID) {
        m_agoraManager->setVideoStreamType(!kSmallStream, sharerUid);
        m_agoraManager->updateVideoCanvas(sharerID, !kFill, local);
        if (shareVideo)
            m_videoView->userBigAreaView()->updateLayoutForChange(shareVideo, false);
    } else {
        m_agoraManager->setVideoStreamType(kSmallStream, sharerUid);
        m_agoraManager->updateVideoCanvas(sharerID, kFill, local);
        if (shareVideo)
            sharer->updateLayoutForChange(shareVideo, false);
        // A tile paged off the strip stops receiving again.
        if (!local && !sharer->displayStatus() && m_voManager->ybType() != kGrid)
            m_agoraManager->muteRemoteVideoStreamForUser(sharerUid, true);
    }
    m_videoView->userBigAreaView()->setHidden(false);
    m_videoView->remoteShareView()->setHidden(true);
    if (m_voManager->ybType() == kGrid) {
        m_videoView->lecturerView()->setHidden(true);
        m_videoView->showAllView()->setHidden(false);
        modifyShowAllLocalLayout();
    } else {
        m_videoView->lecturerView()->setHidden(false);
        m_videoView->showAllView()->setHidden(true);
    }
    // The share ends for good only after the views are back: the status returns to normal and the
    // sharer is cleared.
    m_voManager->setClassStatusType(kNormal);
    m_sharerID.reset();
    QVAccount::saveShareUserID(std::string());
    // Whoever came or went during the share takes his place in the strip.
    if (m_voManager->ybType() != kGrid)
        lecturerModeLayout();
    // The bar's timer starts again.
    m_videoView->initBarTimer();
    // When all remote video is off, the engine-wide mute is applied again, and the sharer's tile,
    // and the big area if the sharer is big, show VideoOff.
    if (m_voManager->remoteVideoCloseAll()) {
        m_agoraManager->muteRemoteAllVideoStreamForUser(true);
        sharer->setVideoStatusType(VideoStatusType::VideoOff);
        if (bigUserID() == sharerID)
            m_videoView->userBigAreaView()->setVideoStatusType(VideoStatusType::VideoOff);
    }
}

// === The whiteboard

void YBViewController::baiBanEvent(ZRBaseButton&)
{
    closePopView();
    // The button toggles the whiteboard. On closing, the overlay ignores mouse events again.
    if (m_whiteboard.isOpen()) {
        cleanWhiteBoard();
        if (m_shareScreenWindow)
            m_shareScreenWindow->setIgnoresMouseEvents(true);
        return;
    }
    // Delegates are set before each open.
    m_whiteboard.setDelegates(weakAs<WhiteBoardWindowDelegate>(), weakAs<WindowDelegate>());
    m_whiteboard.open(window(), shareScreenWindow());
}

void YBViewController::cleanWhiteBoard() { m_whiteboard.close(); }

void YBViewController::cleanWhiteBoardSubView() { m_whiteboard.closePopUps(); }

// When the brush starts, the whiteboard's pop-ups are closed.
void YBViewController::startBrush(const Notification&) { cleanWhiteBoardSubView(); }

void YBViewController::mouseClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Arrow); }
void YBViewController::brushClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Brush); }
void YBViewController::formatClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Colour); }
void YBViewController::laserPenClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::LaserPen); }
void YBViewController::eraseClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Eraser); }

// Both size entry points end in the whiteboard session.
void YBViewController::updateBrushSize(double size) { changeSizeBrush(size); }
void YBViewController::changeSizeBrush(double size) { m_whiteboard.changeSizeBrush(size); }
void YBViewController::updateBrushColor(std::int64_t index) { m_whiteboard.changeColourIndex(index); }
