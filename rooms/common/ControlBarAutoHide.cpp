/*
 * Counts one-second ticks of a repeating timer while the pointer rests over the video area. Each
 * tick shows the bar, and the fifth hides it and stops the timer, which also zeroes the count.
 * Pointer entry or movement zeroes the count and starts the timer if none runs. Movement in the
 * bottom zone, or any event while the local user shares, stops the timer and holds the bar up.
 * Leaving the area schedules a hide a quarter second later. The timer and the delayed hide reach
 * the object only weakly, and the destructor cancels both.
 */
#include "rooms/common/ControlBarAutoHide.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "rooms/common/LocalShare.h"
#include "services/roomstate/RoomOperationState.h"
#include "services/util/ZRWeakObject.h"

using namespace platform;

ControlBarAutoHide::ControlBarAutoHide(
    std::weak_ptr<View> bar, std::shared_ptr<RoomOperationState> state, std::function<void()> barDidHide)
    : m_bar(std::move(bar))
    , m_state(std::move(state))
    , m_barDidHide(std::move(barDidHide))
{
}

ControlBarAutoHide::~ControlBarAutoHide()
{
    m_pendingHide.cancel();
    if (m_barTimer)
        m_barTimer->invalidate();
}

void ControlBarAutoHide::displayControlBar(bool show)
{
    // If the bar is already released, the view changes are skipped, but a hide still runs
    // barDidHide.
    auto bar = m_bar.lock();
    // The sharer's bar stays up and the count stops whatever `show` asks, and barDidHide is not
    // called.
    if (localUserShares()) {
        if (bar)
            bar->setHidden(false);
        stopTimer();
        return;
    }
    if (bar)
        bar->setHidden(!show);
    if (!show && m_barDidHide)
        m_barDidHide();
}

void ControlBarAutoHide::initBarTimer()
{
    if (m_barTimer)
        return;
    // The timer holds only a weak stand-in, so it never keeps the area
    // alive; the common modes keep it ticking while a menu is tracked.
    auto proxy = ZRWeakObject<ControlBarAutoHide>::proxyWeakObject(shared_from_this());
    m_barTimer = Timer::scheduled(
        kTickSeconds, true, [tick = proxy->action(&ControlBarAutoHide::timerCount)](Timer&) { tick(); },
        TimerModes::Common);
}

void ControlBarAutoHide::timerCount()
{
    ++m_timeCountFlag;
    Log::write("显示了 " + std::to_string(m_timeCountFlag) + " 秒");
    // Ticks one to four show the bar; the fifth hides it, and stopTimer sets the count back to 0
    // for the next round.
    if (m_timeCountFlag == kTicksToHide) {
        displayControlBar(false);
        stopTimer();
    } else {
        displayControlBar(true);
    }
}

void ControlBarAutoHide::stopTimer()
{
    if (m_barTimer)
        m_barTimer->invalidate();
    m_barTimer.reset();
    m_timeCountFlag = 0;
}

void ControlBarAutoHide::resetTimerCount()
{
    m_timeCountFlag = 0;
    // A timer already running keeps its phase, so the next tick may come sooner than a second
    // after the movement.
    initBarTimer();
    displayControlBar(true);
}

void ControlBarAutoHide::hiddenControlBar()
{
    m_timeCountFlag = 0;
    stopTimer();
    displayControlBar(false);
}

void ControlBarAutoHide::mouseEntered()
{
    Log::write("VideoView Entered");
    if (localUserShares())
        return holdBar();
    resetTimerCount();
}

void ControlBarAutoHide::mouseMoved(const Event& event)
{
    // Near the bottom edge, where the bar lies, the bar stays without counting.
    if (localUserShares() || event.locationInWindow().y <= kBottomZone)
        return holdBar();
    resetTimerCount();
}

void ControlBarAutoHide::mouseExited(bool& ignoreExitedEvent)
{
    Log::write("VideoView Exited");
    if (localUserShares())
        return;
    if (ignoreExitedEvent) {
        ignoreExitedEvent = false;
        return;
    }
    if (m_hasPopView)
        return;
    // Not cancelled by a later entry: the next movement shows the bar again.
    m_pendingHide = RunLoop::main().performAfter(kHideAfterExitSeconds, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->hiddenControlBar();
    });
}

bool ControlBarAutoHide::localUserShares() const { return m_state && ::localUserShares(*m_state); }

void ControlBarAutoHide::holdBar()
{
    m_timeCountFlag = 0;
    stopTimer();
    displayControlBar(true);
}
