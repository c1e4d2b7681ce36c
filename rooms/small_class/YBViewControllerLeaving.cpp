// The small-class room's class clock and its road out of the lesson.
#include "rooms/small_class/YBViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

// === Class clock

ClassClock& YBViewController::timer()
{
    // The callback holds only a weak reference to the controller, so a clock step that arrives
    // after the controller is gone does nothing. The method returns what start gives back.
    return m_lessonClock.start([weak = weakSelf()](const ClassClock::Step& step) {
        if (auto self = weak.lock())
            self->onClockStep(step);
    });
}

// One manual tick of the lesson clock. Any step it yields reaches onClockStep through the callback
// registered in timer().
void YBViewController::computTime() { m_lessonClock.tick(); }

void YBViewController::onClockStep(const ClassClock::Step& step)
{
    // Readings reach the control bar only while the video view exists. Without the view they are
    // dropped, but a closing step still ends the lesson below.
    if (m_videoView)
        for (const auto& reading : step.readings)
            m_videoView->controlBar()->updateTimeInfoAndStatus(reading.value, reading.status);
    // A step that does not close only refreshes the displayed time and status.
    if (!step.closes)
        return;
    // The clock is stopped before the leave begins, so no later step can ask to leave again.
    // quickClassVideo also turns away repeat requests through m_leaving.
    invalidate();
    quickClassVideo();
}

// This is called from onClockStep and again from finishLeaving, so the clock may be stopped twice
// during one leave.
void YBViewController::invalidate() { m_lessonClock.stop(); }

// === Leaving

void YBViewController::finishClassEvent(ZRBaseButton& button)
{
    // Open pop-ups are closed before the confirmation sheet appears.
    closePopView();
    // While the own share runs, the room window has shrunk to the strip, so the sheet is attached
    // to the overlay's content view instead.
    std::shared_ptr<View> sheetParent = view();
    if (localUserShares() && m_shareScreenWindow)
        sheetParent = m_shareScreenWindow->contentView();
    // The weak capture lets a confirmation that arrives after the controller is destroyed do
    // nothing. A confirmed leave takes the same single path as a closing clock step.
    RoomLeaving::confirmLeaving(button, sheetParent, [weak = weakSelf()] {
        if (auto self = weak.lock())
            self->quickClassVideo();
    });
}

// This is the one entry point of every leave: a closing clock step, the confirmation sheet, and a
// lesson opened elsewhere.
void YBViewController::quickClassVideo()
{
    // The clock, the confirmation and the close button may all ask; the
    // lesson is left once.
    if (!m_leaving.begin()) {
        // A request that comes while a leave is already running is only logged.
        Log::write("small class: already leaving the lesson");
        return;
    }
    // Cancelling the pending share start keeps performShareScreenEvent from running after the
    // leave has begun. That method also checks m_leaving.isRunning() for the same reason.
    m_pendingShareStart.cancel();
    // Once reset, newcomers get no more answers from this client during the leave.
    m_newcomerReplies.reset();
    // A full screen entered for a remote share is left before the room window closes.
    if (RoomLeaving::leaveSharedFullScreen(*m_voManager, window().get()))
        Log::write("small class: left the remote share's full screen");
    // endClass finishes asynchronously, and m_leaving stays begun until finishLeaving calls
    // finish().
    endClass();
}

void YBViewController::lessonOpenedElsewhere(const Notification&)
{
    // A lesson opened elsewhere is left through the same guarded path as every other leave.
    RoomLeaving::leaveForLessonOpenedElsewhere("small class", [this] { quickClassVideo(); });
}

void YBViewController::endClass()
{
    // Told while the page is still logged in: the leave below logs it out.
    if (localUserShares())
        sendCommand("stopShareScreen", m_skManager->im_group_id());
    // The bool result of quitting is ignored. finishLeaving runs whenever the controller still
    // exists, whether or not quitting succeeded.
    m_agoraManager->quitLiveVideo([weak = weakSelf()](bool) {
        if (auto self = weak.lock())
            self->finishLeaving();
    });
}

void YBViewController::finishLeaving()
{
    // The teardown order matters: the media state is cleared first, then the clock and messaging,
    // and the account data is cleared last, inside cleanVideoWindowInfo.
    Log::write("small class: this client's media is closed; leaving the lesson");
    m_voManager->cleanObject();
    invalidate();
    m_hxWebIMManager->cleanHxInfo();
    RoomLeaving::leaveMessaging();
    if (m_videoView)
        m_videoView->stopTimer();
    // Read before the stored values are blanked below.
    RoomLeaving::reportOwnExit();
    // The login window is shown before cleanVideoWindowInfo closes the room window.
    RoomLeaving::showLoginWindow();
    cleanVideoWindowInfo();
    // The leave is marked finished only after all teardown has run.
    m_leaving.finish();
    Log::write("small class: the lesson is left");
}

void YBViewController::cleanVideoWindowInfo()
{
    // The whiteboard was opened over the share overlay, so it is closed before that overlay window
    // is dropped.
    cleanWhiteBoard();
    auto host = window();
    RoomLeaving::dropChildWindow(host.get(), m_shareScreenWindow);
    // The column of a lesson left while sharing goes too, without the
    // lesson's tiles.
    if (m_listWindow) {
        // Because auto deduces a value type, rows is a copy, so removing the rows does not disturb
        // the loop.
        auto rows = m_listWindow->videoCanvasView()->subviews();
        for (const auto& row : rows)
            row->removeFromSuperview();
    }
    RoomLeaving::dropChildWindow(host.get(), m_listWindow);
    // The stream dictionary is emptied only after the tiles it held have left their views.
    m_voManager->userStreamDic().clear();
    // Nothing of this lesson hears the room's notifications any more.
    removeNotificationAll();
    if (m_videoView) {
        m_videoView->stopTimer();
        m_videoView->removeFromSuperview();
    }
    // The reset runs whether or not the view existed.
    m_videoView.reset();
    hideVolumeSlider();
    // Clearing the remote mute, the sharer and the mute-all sender means a later lesson starts
    // with none of them.
    m_remoteMuteMsgStatus = false;
    m_sharerID.reset();
    m_muteAllSender.reset();
    QVAccount::removeUserAllInfo();
    if (auto delegate = AppDelegate::shared())
        delegate->setYbVideoView(nullptr);
    removeVolumeListener();
    // The room window closes last, after its child windows have been detached.
    if (host)
        RoomLeaving::closeRoomWindow(*host);
}
