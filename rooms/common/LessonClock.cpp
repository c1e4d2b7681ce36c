/*
 * Owns at most one ClassClock at a time, made on the first start and dropped on stop.
 */
#include "rooms/common/LessonClock.h"

#include "rooms/common/LocalIdentity.h"

ClassClock& LessonClock::start(std::function<void(const ClassClock::Step&)> onStep)
{
    if (!m_clock) {
        m_clock = std::make_unique<ClassClock>(m_times, LocalIdentity::stored());
        m_clock->start(std::move(onStep));
    }
    return *m_clock;
}

void LessonClock::tick()
{
    if (m_clock)
        m_clock->tick();
}

void LessonClock::stop()
{
    if (!m_clock)
        return;
    // Copied before the reset so alreadyTime() still reads the stopped time.
    m_times.alreadyTime = m_clock->alreadyTime();
    m_clock->stop();
    m_clock.reset();
}
