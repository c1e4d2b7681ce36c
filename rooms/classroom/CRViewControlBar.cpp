// The video area's control bar: shown on pointer movement, hidden after five
// seconds without, held up near the bottom edge and while the local user
// shares. The counting is the rooms' shared auto-hide.
#include "rooms/classroom/CRView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRViewDelegate.h"
#include "rooms/common/ControlBarAutoHide.h"

using namespace platform;

// These calls forward to the shared auto-hide object, which keeps the counter, the timer and the
// pop-view flag; the view itself keeps only the stop flag.
void CRView::displayControlBar(bool show) { m_autoHide->displayControlBar(show); }
void CRView::initBarTimer() { m_autoHide->initBarTimer(); }
void CRView::timerCount() { m_autoHide->timerCount(); }
void CRView::stopTimer() { m_autoHide->stopTimer(); }
void CRView::resetTimerCount() { m_autoHide->resetTimerCount(); }
void CRView::hiddenControlBar() { m_autoHide->hiddenControlBar(); }
bool CRView::hasPopView() const { return m_autoHide->hasPopView(); }
void CRView::setHasPopView(bool popView) { m_autoHide->setHasPopView(popView); }
const std::shared_ptr<Timer>& CRView::barTimer() const { return m_autoHide->barTimer(); }
std::int64_t CRView::timeCountFlag() const { return m_autoHide->timeCountFlag(); }
void CRView::setTimeCountFlag(std::int64_t count) { m_autoHide->setTimeCountFlag(count); }

void CRView::mouseEntered(const Event&) { m_autoHide->mouseEntered(); }

void CRView::mouseMoved(const Event& event) { m_autoHide->mouseMoved(event); }

void CRView::mouseExited(const Event&)
{
    // The view's ignore-exit flag goes to the auto-hide and is then stored back on the view.
    bool ignoreExit = ignoreExitedEvent();
    m_autoHide->mouseExited(ignoreExit);
    setIgnoreExitedEvent(ignoreExit);
}

void CRView::mouseUp(const Event& event)
{
    Log::write("ZR鼠标抬起1111");
    ZRBaseView::mouseUp(event);
    // The delegate is held weakly, so the click is reported only while the controller lives; there
    // it hides the volume panel and clears the pop-view flag.
    if (auto listener = delegate())
        listener->clickBigView();
}

// A press does nothing; only the release reports a click.
void CRView::mouseDown(const Event&) { }

void CRView::viewDidMoveToWindow()
{
    ZRBaseView::viewDidMoveToWindow();
    // When the view leaves its window, a pending hide is cancelled, so none fires for a view that
    // is off screen.
    if (!window())
        m_autoHide->cancelPendingHide();
}
