// The video area's control bar: shown on pointer movement, hidden after five
// seconds without, held up near the bottom edge and while the local user shares.
#include "rooms/classroom/CRView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRViewDelegate.h"
#include "rooms/classroom/YBControlBar.h"

using namespace platform;

void CRView::displayControlBar(bool show)
{
    if (localUserShares()) {
        // The sharer's window is nothing but the bar.
        m_controlBar->setHidden(false);
        stopTimer();
        return;
    }
    m_controlBar->setHidden(!show);
    if (m_controlBar->isHidden())
        if (auto listener = delegate())
            listener->hiddenControlBar();
}

void CRView::initBarTimer()
{
    if (m_barTimer)
        return;
    // The timer holds the area weakly, so it never keeps it alive; common
    // modes, so it also counts while a menu is tracked or the window resized.
    m_barTimer = Timer::scheduled<CRView>(
        1.0, true, std::static_pointer_cast<CRView>(sharedAs<View>()), [](CRView& view, Timer&) { view.timerCount(); },
        TimerModes::Common);
}

void CRView::timerCount()
{
    ++m_timeCountFlag;
    Log::write("显示了 " + std::to_string(m_timeCountFlag) + " 秒");
    if (m_timeCountFlag == BarShowSeconds) {
        displayControlBar(false);
        stopTimer();
        return;
    }
    displayControlBar(true);
}

void CRView::stopTimer()
{
    if (m_barTimer)
        m_barTimer->invalidate();
    m_barTimer.reset();
    m_timeCountFlag = 0;
}

void CRView::resetTimerCount()
{
    m_timeCountFlag = 0;
    initBarTimer();
    displayControlBar(true);
}

void CRView::hiddenControlBar()
{
    m_timeCountFlag = 0;
    stopTimer();
    displayControlBar(false);
}

void CRView::holdBarUp()
{
    m_timeCountFlag = 0;
    stopTimer();
    displayControlBar(true);
}

void CRView::mouseEntered(const Event&)
{
    Log::write("VideoView Entered");
    if (localUserShares()) {
        holdBarUp();
        return;
    }
    resetTimerCount();
}

void CRView::mouseMoved(const Event& event)
{
    if (localUserShares() || event.locationInWindow().y <= BottomZoneHeight) {
        holdBarUp();
        return;
    }
    resetTimerCount();
}

void CRView::mouseExited(const Event&)
{
    Log::write("VideoView Exited");
    if (localUserShares())
        return;
    if (ignoreExitedEvent()) {
        setIgnoreExitedEvent(false);
        return;
    }
    if (m_hasPopView)
        return;
    // A later entry does not cancel it: the next movement shows the bar again.
    auto weak = std::weak_ptr<CRView>(std::static_pointer_cast<CRView>(sharedAs<View>()));
    m_pendingHide = RunLoop::main().performAfter(ExitHideDelay, [weak] {
        if (auto view = weak.lock())
            view->hiddenControlBar();
    });
}

void CRView::mouseUp(const Event& event)
{
    Log::write("ZR鼠标抬起1111");
    ZRBaseView::mouseUp(event);
    if (auto listener = delegate())
        listener->clickBigView();
}

void CRView::mouseDown(const Event&) { }

void CRView::viewDidMoveToWindow()
{
    ZRBaseView::viewDidMoveToWindow();
    if (!window())
        m_pendingHide.cancel();
}
