// The class clock and the road out of the lesson.
#include "rooms/classroom/CRViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/realtime/RtmMsgData.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

// === Class clock

ClassClock& CRViewController::timer()
{
    // Starts the lesson clock and returns it. Each step goes to onClockStep through a weak handle,
    // so steps after the controller is gone are dropped.
    return m_lessonClock.start([weak = weakSelf()](const ClassClock::Step& step) {
        if (auto self = weak.lock())
            self->onClockStep(step);
    });
}

// Advances the clock by one tick. Any step it produces reaches onClockStep.
void CRViewController::computTime() { m_lessonClock.tick(); }

void CRViewController::onClockStep(const ClassClock::Step& step)
{
    if (m_videoView)
        for (const auto& reading : step.readings)
            m_videoView->controlBar()->updateTimeInfoAndStatus(reading.value, reading.status);
    if (!step.closes)
        return;
    // The clock is stopped before leaving, so no further step can ask to leave again.
    invalidate();
    quickClassVideo();
}

void CRViewController::invalidate() { m_lessonClock.stop(); }

// === Leaving

void CRViewController::finishClassEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    if (m_videoView)
        m_videoView->setHasPopView(false);
    std::shared_ptr<View> sheetParent = view();
    // While the local user shares, the confirmation sheet opens in the overlay window instead of
    // the controller's view.
    if (localUserShares() && m_shareScreenWindow)
        sheetParent = m_shareScreenWindow->contentView();
    // Only a confirmed leave reaches quickClassVideo, through a weak handle.
    RoomLeaving::confirmLeaving(button, sheetParent, [weak = weakSelf()] {
        if (auto self = weak.lock())
            self->quickClassVideo();
    });
}

void CRViewController::quickClassVideo()
{
    // The clock, the confirmation and the close button may all ask; the
    // lesson is left once.
    if (!m_leaving.begin()) {
        Log::write("classroom: already leaving the lesson");
        return;
    }
    // A share start still waiting for the camera never comes.
    m_pendingShareStart.cancel();
    // Newcomer replies still queued are dropped, so none is sent while the room closes.
    m_newcomerReplies.reset();
    // Shared full screen is left before the media and windows close.
    RoomLeaving::leaveSharedFullScreen(*m_voManager, window().get());
    endClass();
}

void CRViewController::lessonOpenedElsewhere(const Notification&)
{
    RoomLeaving::leaveForLessonOpenedElsewhere("classroom", [this] { quickClassVideo(); });
}

void CRViewController::endClass()
{
    // A sharer tells the IM group that the share has stopped before the media service quits.
    if (localUserShares()) {
        RtmMsgData message;
        message.action = "stopShareScreen";
        message.msgSender = QVAccount::getUserID();
        message.activeGroup = m_skManager->im_group_id();
        m_rtmManager->sendTextMessage(message);
    }
    auto weak = weakSelf();
    // finishLeaving runs from the quit callback, whatever result it reports.
    m_agoraManager->quitLiveVideo([weak](bool) {
        if (auto self = weak.lock())
            self->finishLeaving();
    });
}

void CRViewController::finishLeaving()
{
    Log::write("classroom: this client's media is closed; leaving the lesson");
    // Teardown order: the operation manager is cleared, the clock and the messaging session are
    // stopped, and the video view's timer is stopped.
    m_voManager->cleanObject();
    invalidate();
    RoomLeaving::leaveMessaging();
    if (m_videoView)
        m_videoView->stopTimer();
    // Read before the stored values are blanked below.
    RoomLeaving::reportOwnExit();
    RoomLeaving::showLoginWindow();
    cleanVideoWindowInfo();
    // The leaving guard is finished only after every step, so a repeated request during teardown
    // is still refused.
    m_leaving.finish();
    Log::write("classroom: the lesson is left");
}

void CRViewController::cleanVideoWindowInfo()
{
    Log::write("classroom: closing the room's windows");
    cleanWhiteBoard();
    auto host = window();
    // Both child windows are detached from the room window before the notifications are removed
    // and the video view is released.
    RoomLeaving::dropChildWindow(host.get(), m_shareScreenWindow);
    RoomLeaving::dropChildWindow(host.get(), m_listWindow);
    removeNotificationAll();
    if (m_videoView) {
        m_videoView->stopTimer();
        m_videoView->removeFromSuperview();
    }
    m_videoView.reset();
    // The mute-all hold is cleared with the rest of the room state, and the stored account info is
    // removed.
    m_remoteMuteMsgStatus = false;
    QVAccount::removeUserAllInfo();
    if (auto delegate = AppDelegate::shared())
        delegate->setCrView(nullptr);
    removeVolumeListener();
    if (host)
        RoomLeaving::closeRoomWindow(*host);
}
