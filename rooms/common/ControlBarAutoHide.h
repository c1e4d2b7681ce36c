#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Event;
class View;
}
class RoomOperationState;

// Hides a room's control bar after five one-second ticks without pointer
// movement over the room's video area and shows it again when the pointer
// moves or enters; the bar stays while the pointer is within 60 points of
// the window's bottom edge, and always for the local sharer (whose window
// has shrunk to the bar). The room's video area owns one and forwards its
// pointer events; `barDidHide` runs each time the bar is hidden, also when
// it already was.
class ControlBarAutoHide : public std::enable_shared_from_this<ControlBarAutoHide> {
public:
    static constexpr std::int64_t kTicksToHide = 5;
    static constexpr double kTickSeconds = 1;
    static constexpr double kBottomZone = 60;
    static constexpr double kHideAfterExitSeconds = 0.25;

    ControlBarAutoHide(std::weak_ptr<platform::View> bar, std::shared_ptr<RoomOperationState> state,
        std::function<void()> barDidHide);
    ~ControlBarAutoHide();

    // Shows or hides the bar; the local sharer's bar always shows.
    void displayControlBar(bool show);
    // Starts the counting unless it runs.
    void initBarTimer();
    void timerCount();
    void stopTimer();
    void resetTimerCount();
    void hiddenControlBar();

    // Pointer events over the video area.
    void mouseEntered();
    void mouseMoved(const platform::Event& event);
    // `ignoreExitedEvent` is the area's flag: set, it swallows this one exit
    // and is cleared.
    void mouseExited(bool& ignoreExitedEvent);
    // Drops the hide that follows the pointer leaving the area, for an area
    // that leaves its window: it never runs on a room that is gone.
    void cancelPendingHide() { m_pendingHide.cancel(); }

    std::int64_t timeCountFlag() const { return m_timeCountFlag; }
    void setTimeCountFlag(std::int64_t count) { m_timeCountFlag = count; }
    // Set while the room's volume panel is open: leaving the area keeps the bar.
    bool hasPopView() const { return m_hasPopView; }
    void setHasPopView(bool open) { m_hasPopView = open; }
    const std::shared_ptr<platform::Timer>& barTimer() const { return m_barTimer; }

private:
    bool localUserShares() const;
    // Stops counting and holds the bar up.
    void holdBar();

    std::weak_ptr<platform::View> m_bar;
    std::shared_ptr<RoomOperationState> m_state;
    std::function<void()> m_barDidHide;
    std::shared_ptr<platform::Timer> m_barTimer;
    std::int64_t m_timeCountFlag { 0 };
    bool m_hasPopView { false };
    platform::DelayedCall m_pendingHide;
};
