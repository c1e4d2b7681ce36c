#pragma once

#include "rooms/common/ClassClock.h"

#include <cstdint>
#include <functional>
#include <memory>

// A room's class clock for the running lesson: the lesson's times, and the
// clock made from them on first asking. Stopping it keeps the time gone, so
// the times read afterwards are where the clock stood.
class LessonClock {
public:
    ClassClock::LessonTimes& times() { return m_times; }
    const ClassClock::LessonTimes& times() const { return m_times; }

    // The clock, ticking; made and started with `onStep`, for the local
    // user's stored identity, when there is none (a clock that exists keeps
    // its own).
    ClassClock& start(std::function<void(const ClassClock::Step&)> onStep);
    // One second now; a clock that was stopped is gone, and a step that comes
    // after it does nothing.
    void tick();
    // Stops the clock for good and keeps the time gone.
    void stop();

    std::int64_t alreadyTime() const { return m_clock ? m_clock->alreadyTime() : m_times.alreadyTime; }
    bool exists() const { return m_clock != nullptr; }
    // The running clock; none before start() and after stop().
    const ClassClock* clock() const { return m_clock.get(); }

private:
    ClassClock::LessonTimes m_times;
    std::unique_ptr<ClassClock> m_clock;
};
