#include "rooms/common/ClassClock.h"

ClassClock::Step ClassClock::stepAt(const LessonTimes& times, std::int64_t alreadyTime, std::int64_t identity)
{
    Step step;
    step.alreadyTime = alreadyTime;
    if (alreadyTime < 0) {
        step.readings.push_back({ minutesToStart(alreadyTime), BeforeStart });
        return step;
    }
    step.readings.push_back({ alreadyTime, Running });
    const auto end = times.totalTime;
    const auto close = times.totalTime + times.delayTime;
    if (alreadyTime < end - times.warningTime)
        return step;
    if (identity == StudentIdentity && alreadyTime < close)
        return step;
    if (end - times.warningTime < alreadyTime && alreadyTime < end) {
        step.readings.push_back({ alreadyTime, EndingSoon });
        return step;
    }
    if (end < alreadyTime && alreadyTime < close) {
        step.readings.push_back({ overrunMinutesLeft(times, alreadyTime), Overrun });
        return step;
    }
    step.closes = alreadyTime >= close;
    return step;
}

std::int64_t ClassClock::minutesToStart(std::int64_t alreadyTime) { return -alreadyTime / 60 + 1; }

std::int64_t ClassClock::overrunMinutesLeft(const LessonTimes& times, std::int64_t alreadyTime)
{
    // Each part is divided on its own, as the clock has always counted: the
    // minute the lesson is in is not yet gone.
    return times.delayTime / 60 + times.totalTime / 60 + alreadyTime / -60;
}

ClassClock::ClassClock(LessonTimes times, std::int64_t identity)
    : m_times(times)
    , m_identity(identity)
{
}

ClassClock::~ClassClock() { stop(); }

void ClassClock::start(std::function<void(const Step&)> onStep)
{
    m_onStep = std::move(onStep);
    if (m_stopped || isTicking())
        return;
    // The callback holds the clock only through this timer, which the clock
    // owns: once the clock is gone, so is the timer.
    m_timer = platform::Timer::scheduled(1.0, true, [this](platform::Timer&) { tick(); }, platform::TimerModes::Common);
}

void ClassClock::tick()
{
    if (m_stopped)
        return;
    ++m_times.alreadyTime;
    auto step = stepAt(m_times, m_times.alreadyTime, m_identity);
    if (step.closes)
        stop();
    // Copied: the room may let go of the clock while it handles the step.
    if (auto onStep = m_onStep)
        onStep(step);
}

void ClassClock::stop()
{
    m_stopped = true;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}
