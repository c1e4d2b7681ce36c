// Screen sharing in the one-to-one room: the local user's share (strip,
// overlay, child windows beside the shared area, whiteboard) and a remote
// participant's share seen in full screen.
#include "rooms/one_to_one/ZRVideoViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/RoomCommandRights.h"
#include "rooms/common/ShareStrip.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoView.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"
#include "whiteboard/Brush/Canvas.h"

using namespace platform;

namespace {

// The vertical gap between the two child windows while a remote share is seen in full screen.
constexpr double kChildWindowGapBelow = 22;

} // namespace

// === The sharer, as the room keeps it

void ZRVideoViewController::keepSharerInAccount() const
{
    RoomCommandRights::restoreStoredSharer(m_sharerID);
}

// === Own share: the button

void ZRVideoViewController::shareScreenEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    // If the button cannot be held, nothing happens. Every later path ends by calling release.
    if (!ShareStrip::holdButton(button))
        return;
    std::weak_ptr<ZRBaseButton> weakButton = button.sharedAs<ZRBaseButton>();
    auto weak = weakAs<ZRVideoViewController>();
    auto release = ShareStrip::releaseOf(button);
    // The button's current status decides the direction: a set status means a share runs and this
    // click stops it.
    bool stopping = button.customStatus();
    auto message = roomMessage(stopping ? "stopShareScreen" : "startShareScreen");
    // Stopping a running share shows the confirmation over the share overlay's content; otherwise
    // it shows over the room's view.
    std::shared_ptr<View> host = stopping && m_voManager->classStatusType() == kSharingStatus
        ? shareScreenWindow()->contentView()
        : view();
    // Weak captures: if the room or the button has gone, only release runs.
    auto confirmed = [weak, weakButton, message, stopping, release] {
        auto room = weak.lock();
        auto pressed = weakButton.lock();
        if (room && pressed) {
            // The status flips before the share starts or ends, so the control bar is given the
            // new status afterwards.
            pressed->setCustomStatus(!pressed->customStatus());
            if (stopping) {
                // The whiteboard closes once the capture has stopped.
                room->endShareScreen(message);
            } else {
                room->beginShareScreen(message);
            }
            if (room->m_videoView)
                room->m_videoView->controlBar()->updateShareVideoStatus(pressed->customStatus());
        }
        release();
    };
    ShareStrip::confirmToggle(stopping, host, confirmed, release);
}

void ZRVideoViewController::beginShareScreen(const HXCMDMsgModel& message)
{
    // Remembers whether the camera was off, so ending the share can switch it off again.
    m_voManager->setSaveLocalVideoStatus(m_voManager->localVideoClose());
    const bool cameraGoesOn = m_voManager->localVideoClose();
    if (cameraGoesOn)
        localVideoSwitchEvent(*videoView()->controlBar()->localVideoSwitch());
    // The start goes through m_shareStartDelay, with the camera's switch as the flag, so
    // endShareScreen can cancel it before it runs.
    m_shareStartDelay.schedule(cameraGoesOn, [weak = weakAs<ZRVideoViewController>(), message] {
        if (auto room = weak.lock())
            room->performShareScreenEvent(message);
    });
}

void ZRVideoViewController::recordTilesForShare()
{
    // In the split layout nothing is recorded.
    if (m_voManager->windowDisplayLayout() != kBigLayout)
        return;
    m_recordBigCanvas = bigCanvas();
    m_recordSOneCanvas = childWindowOne()->canvas();
    m_recordSTwoCanvas = childWindowTwo()->canvas();
}

LocalShareLook ZRVideoViewController::shareLook()
{
    // The share windows are attached only once the capture runs: none to take away.
    return controlBarShareLook(weakAs<ZRVideoViewController>(), [](ZRVideoViewController& room) {
        return room.m_videoView ? room.m_videoView->controlBar() : nullptr;
    });
}

void ZRVideoViewController::undoFailedShareStart()
{
    // The recorded tiles are dropped as well, so a later restore does not reuse them.
    undoShareThatNeverBegan(shareLook(), *m_voManager);
    m_recordBigCanvas.reset();
    m_recordSOneCanvas.reset();
    m_recordSTwoCanvas.reset();
}

void ZRVideoViewController::performShareScreenEvent(const HXCMDMsgModel& message)
{
    auto host = roomWindow();
    // Nothing happens without a room window or while m_leaving is not running.
    if (!host || !m_leaving.isRunning())
        return;
    // The placement and frames are saved before anything changes, so the end of the share can
    // restore them.
    m_voManager->setSaveRootWindowPlacement(host->placement());
    m_childOneFrame = childWindowOne()->frame();
    m_childTwoFrame = childWindowTwo()->frame();
    recordTilesForShare();

    const auto& overlay = shareScreenWindow();
    Rect area = overlay->resetShareScreenArea();
    // If the capture does not begin, everything is undone and the room stays as it was.
    if (!ShareStrip::beginCapture(*m_agoraManager, area, "one-to-one room")) {
        undoFailedShareStart();
        return;
    }
    // The sharer is recorded and announced only after the capture has begun.
    m_sharerID = m_userID;
    QVAccount::saveShareUserID(m_userID);
    m_hxWebIMManager->sendCMDMessage(message);

    // The room window turns into the strip first: tile windows still
    // attached as before the share move with it, so the overlay and the
    // tiles are placed after.
    ShareStrip::enterStrip(*host);
    // The strip is set at the origin of the current screen's frame.
    host->setFrame({ ZRTools::getCurrentWindowOnScreenFrame().origin, ShareStrip::StripSize }, Display::Now);

    overlay->setFrame(area, Display::Now);
    attach(overlay);
    ShareStrip::keepClearOf(*host, overlay);
    childWindowOne()->changeTomediumWindowForVideo();
    childWindowTwo()->changeTomediumWindowForVideo();
    // Runs before the status becomes sharing below, because clickZRChildWindow refuses swaps while
    // sharing.
    activeChangeCanvasWindowAtPointForShareScreen();
    videoView()->controlBar()->activeUpdateLayoutForShareScreen();
    m_voManager->setClassStatusType(kSharingStatus);
    videoView()->displayControlBar(true);
    videoView()->updateControlBarLevel();
    // Dragging is enabled, and the big tile's shadow button is disabled.
    enableDragBar(true);
    // Tiles attached before the share keep their places from now on too.
    reattachTiles();
}

void ZRVideoViewController::activeChangeCanvasWindowAtPointForShareScreen()
{
    // In layout 1, when someone else is big, the own tile is swapped in by clicking the window
    // that holds it.
    if (m_voManager->windowDisplayLayout() == kBigLayout) {
        auto big = bigCanvas();
        if (big && big->userID() != m_userID) {
            // Picks window two if it holds the own user, otherwise window one.
            const auto& window = childWindowTwo()->userID() == m_userID ? childWindowTwo() : childWindowOne();
            if (auto own = window->canvas())
                clickZRChildWindow(window, own);
        }
        updateChildWindowToRightTop();
        return;
    }
    // Iterates a copy, since addCanvasVideo moves tiles out of the area during the loop.
    for (const auto& view : std::vector(videoView()->videoCanvasView()->subviews())) {
        auto tile = std::dynamic_pointer_cast<ZRVideoCanvas>(view);
        if (!tile)
            continue;
        // In the split layout the left-half tile goes to window two and the right-top tile to
        // window one. The own tile, at right half or right bottom, stays in the area.
        if (tile->layoutMode() == 2)
            childWindowTwo()->addCanvasVideo(tile);
        else if (tile->layoutMode() == 4)
            childWindowOne()->addCanvasVideo(tile);
    }
    updateChildWindowToRightTop();
    attach(childWindowTwo());
    attach(childWindowOne());
}

void ZRVideoViewController::updateChildWindowToRightTop()
{
    Rect area = shareScreenWindow()->frame();
    const auto& one = childWindowOne();
    const auto& two = childWindowTwo();
    bool oneHolds = one->canvas() != nullptr;
    bool twoHolds = two->canvas() != nullptr;
    // The windows sit just right of the shared area. Window one is aligned with the area's top,
    // and window two sits directly below it, or takes its place when window one is empty. Example:
    // an area with maxX 1200 and maxY 900 and a tile of 320x180 put window one at (1200, 720) and
    // window two at (1200, 540).
    double x = area.maxX();
    double top = area.maxY() - kChildWindowSize.height;
    one->setFrame(oneHolds ? Rect { { x, top }, kChildWindowSize } : Rect {}, Display::Now);
    double below = oneHolds ? top - kChildWindowSize.height : top;
    two->setFrame(twoHolds ? Rect { { x, below }, kChildWindowSize } : Rect {}, Display::Now);
}

void ZRVideoViewController::enableDragBar(bool flag)
{
    // While dragging is on, the big tile's shadow button is disabled, and the reverse when it is
    // off.
    if (auto big = bigCanvas())
        big->shadowButton()->setEnabled(!flag);
    videoView()->setDragFlag(flag);
}

void ZRVideoViewController::endShareScreen(const HXCMDMsgModel& message)
{
    if (m_shareStartDelay.cancel()) {
        // Stopped before the capture began: it never will, and a camera
        // switched on for the share goes off again.
        Log::write("one-to-one room: the share is stopped before its start");
        undoFailedShareStart();
        return;
    }
    // A non-zero result counts as the capture still running.
    if (m_agoraManager->endShareScreenWindowByAgora() != 0) {
        // The capture runs on, and so does everything that belongs to it.
        Log::write("one-to-one room: the screen capture did not stop");
        keepShareThatDidNotStop(shareLook());
        return;
    }
    enableDragBar(false);
    cleanWhiteBoard();
    auto host = roomWindow();
    // The status returns to normal before the stop is announced.
    m_voManager->setClassStatusType(kNormalStatus);
    m_hxWebIMManager->sendCMDMessage(message);
    m_sharerID.clear();
    // The tiles move with the room window again.
    reattachTiles();
    const auto& overlay = shareScreenWindow();
    detach(overlay);
    overlay->orderOut();
    if (host) {
        // The strip is left before the saved placement is restored.
        ShareStrip::leaveStrip(*host);
    }
    videoView()->controlBar()->resetUpdateLayoutForEndShareScreen();
    if (host)
        ShareStrip::restorePlacement(*host, m_voManager->saveRootWindowPlacement());
    if (m_voManager->windowDisplayLayout() == kBigLayout) {
        childWindowOne()->changeTomediumWindowForVideo();
        childWindowTwo()->changeTomediumWindowForVideo();
        // If the count changed during the share, layout 1 is rebuilt from the count; otherwise the
        // recorded tiles return.
        if (m_voManager->channleUserCountChange()) {
            m_voManager->setChannleUserCountChange(false);
            updateCanvasDisplayOnWindow(nullptr);
        } else {
            restoreCanvasDisplayOnWindow();
        }
        resetDefaultPointForChildWindwo();
    } else {
        m_voManager->setWindowDisplayLayout(kSplitLayout);
        changeAllLayoutLocalToMedium();
    }
    // A camera switched on only for the share is switched off again, and the saved status is
    // refreshed.
    if (m_voManager->saveLocalVideoStatus()) {
        localVideoSwitchEvent(*videoView()->controlBar()->localVideoSwitch());
        m_voManager->setSaveLocalVideoStatus(m_voManager->localVideoClose());
    }
}

void ZRVideoViewController::restoreCanvasDisplayOnWindow()
{
    if (m_recordBigCanvas)
        videoView()->addCanvasVideo(m_recordBigCanvas);
    if (m_recordSTwoCanvas) {
        // Restore modes 3 and 2 are the ChildTwo and ChildOne places, matching the window each
        // tile goes into.
        m_recordSTwoCanvas->setRestoreMode(3);
        childWindowTwo()->addCanvasVideo(m_recordSTwoCanvas);
    }
    if (m_recordSOneCanvas) {
        m_recordSOneCanvas->setRestoreMode(2);
        childWindowOne()->addCanvasVideo(m_recordSOneCanvas);
    }
    // Window one without a tile gets an empty frame; window two is left as it is.
    if (m_recordSOneCanvas)
        attach(childWindowOne());
    else
        childWindowOne()->setFrame({}, Display::Later);
    if (m_recordSTwoCanvas)
        attach(childWindowTwo());
    // The records are cleared so each share restores them once.
    m_recordBigCanvas.reset();
    m_recordSOneCanvas.reset();
    m_recordSTwoCanvas.reset();
}

// === A remote participant's share

void ZRVideoViewController::remoteUserStartShareScreen(const Notification*)
{
    // The account holds the sender of the command just accepted.
    if (!RoomCommandRights::acceptStoredShareStart(*m_skManager, m_sharerID, "one-to-one room"))
        return;
    auto sender = QVAccount::getShareUserID().value_or(std::string());
    const auto& online = m_voManager->onlineUsers();
    bool senderOnline = std::find(online.begin(), online.end(), sender) != online.end();
    // Ignored when the sender is offline, is the local user, or a share already runs. In those
    // cases the stored sharer is put back.
    if (!senderOnline || sender == m_userID || m_voManager->classStatusType() == kSharingStatus) {
        keepSharerInAccount();
        return;
    }
    m_sharerID = sender;
    receiveMsgBeginShareScreen();
    m_voManager->setClassStatusType(kSharingStatus);
    videoView()->displayControlBar(true);
}

void ZRVideoViewController::receiveMsgBeginShareScreen()
{
    auto sharer = canvasFor(m_sharerID);
    if (m_voManager->windowDisplayLayout() == kBigLayout) {
        recordTilesForShare();
        // A sharer sitting in a child window is swapped big. This runs before the caller sets the
        // sharing status, which clickZRChildWindow would refuse.
        if (sharer && sharer->layoutMode() == ZRVideoCanvas::kLayoutInChildWindow) {
            for (const auto& window : { childWindowOne(), childWindowTwo() })
                if (window->canvas() == sharer) {
                    clickZRChildWindow(window, sharer);
                    break;
                }
        }
    } else if (sharer) {
        recevieShareMsgInMediumStatus(sharer);
    }
    videoView()->controlBar()->passiveUpdateLayoutForShareScreen();
    auto host = roomWindow();
    if (host)
        RoomLeaving::enterFullScreenForShare(*m_voManager, *host);
    receiveShareMsgUpdateChildWindowToRightTop();
}

void ZRVideoViewController::recevieShareMsgInMediumStatus(const std::shared_ptr<ZRVideoCanvas>& sharerCanvas)
{
    // Iterates a copy, since addCanvasVideo moves tiles out of the area.
    for (const auto& view : std::vector(videoView()->videoCanvasView()->subviews())) {
        auto tile = std::dynamic_pointer_cast<ZRVideoCanvas>(view);
        if (!tile || tile == sharerCanvas)
            continue;
        // The own tile goes into child window two and any other non-sharer into child window one.
        const auto& window = tile->userID() == m_userID ? childWindowTwo() : childWindowOne();
        window->addCanvasVideo(tile);
        attach(window);
    }
    videoView()->addCanvasVideo(sharerCanvas);
}

void ZRVideoViewController::receiveShareMsgUpdateChildWindowToRightTop()
{
    Rect screen = ZRTools::getCurrentWindowOnScreenFrame();
    const auto& one = childWindowOne();
    const auto& two = childWindowTwo();
    bool oneHolds = one->canvas() != nullptr;
    double x = screen.maxX() - kChildWindowSize.width;
    // The windows sit flush against the screen's right edge. Example: a 1920x1080 screen and a
    // 320x180 tile put window one at (1600, 900) and window two at (1600, 900 − 180 − 22 = 698).
    double top = screen.maxY() - kChildWindowSize.height;
    one->setFrame(oneHolds ? Rect { { x, top }, kChildWindowSize } : Rect {}, Display::Now);
    double h1 = oneHolds ? kChildWindowSize.height : 0;
    two->setFrame(two->canvas() ? Rect { { x, top - h1 - kChildWindowGapBelow }, kChildWindowSize } : Rect {},
        Display::Now);
}

void ZRVideoViewController::remoteUserStopShareScreen(const Notification* notification)
{
    // With no share running there is nothing to stop.
    if (m_voManager->classStatusType() == kNormalStatus)
        return;
    // A call without a notification skips the rights check.
    if (notification) {
        // A command can only end a share its sender may end: the sharer,
        // the teacher or the assistant. The local user's own share ends
        // with its own button.
        if (!RoomCommandRights::acceptStoredShareStop(*m_skManager, m_sharerID, ownUserShares(), "one-to-one room"))
            return;
    }
    videoView()->controlBar()->resetUpdateLayoutForEndShareScreen();
    auto host = roomWindow();
    if (host && RoomLeaving::leaveFullScreenEnteredForShare(*m_voManager, *host))
        Log::write("one-to-one room: left the share's full screen");
    if (host)
        RoomLeaving::restoreAfterRemoteShare(*host);
    m_voManager->setClassStatusType(kNormalStatus);
    m_sharerID.clear();
    // As at the end of the own share: a count change rebuilds layout 1, otherwise the recorded
    // tiles return; the split layout is laid out again.
    if (m_voManager->windowDisplayLayout() == kBigLayout) {
        if (m_voManager->channleUserCountChange()) {
            m_voManager->setChannleUserCountChange(false);
            updateCanvasDisplayOnWindow(nullptr);
        } else {
            restoreCanvasDisplayOnWindow();
        }
        resetDefaultPointForChildWindwo();
    } else {
        m_voManager->setWindowDisplayLayout(kSplitLayout);
        changeAllLayoutLocalToMedium();
    }
}

// === Whiteboard

void ZRVideoViewController::baiBanEvent(ZRBaseButton&)
{
    auto host = roomWindow();
    // Only the user who shares can use the whiteboard.
    if (!host || !ownUserShares())
        return;
    m_whiteboard.setDelegates(weakAs<WhiteBoardBarDelegate>(), weakAs<WindowDelegate>());
    // A second click clears and closes the whiteboard, and the overlay lets mouse events pass
    // through again.
    if (m_whiteboard.isOpen()) {
        m_whiteboard.canvas()->cleanObjCanvas();
        cleanWhiteBoard();
        shareScreenWindow()->setIgnoresMouseEvents(true);
        return;
    }
    // Opens over the share overlay, with this controller as both delegates.
    m_whiteboard.open(host, shareScreenWindow());
}

void ZRVideoViewController::cleanWhiteBoard() { m_whiteboard.close(); }

void ZRVideoViewController::cleanWhiteBoardSubView() { m_whiteboard.closePopUps(); }

// Starting a brush closes the whiteboard's pop-ups.
void ZRVideoViewController::startBrush(const Notification&) { cleanWhiteBoardSubView(); }

void ZRVideoViewController::mouseClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Arrow); }

void ZRVideoViewController::brushClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Brush); }

void ZRVideoViewController::formatClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Colour); }

void ZRVideoViewController::laserPenClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::LaserPen); }

void ZRVideoViewController::eraseClick(ZRBaseButton&) { m_whiteboard.selectTool(WhiteboardSession::Tool::Eraser); }

void ZRVideoViewController::updateBrushSize(double size) { m_whiteboard.changeSizeBrush(size); }

void ZRVideoViewController::updateBrushColor(std::int64_t index) { m_whiteboard.changeColourIndex(index); }
