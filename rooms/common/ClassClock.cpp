#include "rooms/common/ClassClock.h"

#include "platform/foundation/Json.h"

#include <cmath>
#include <limits>

namespace {

using Limits = std::numeric_limits<std::int64_t>;

// Lesson times come from the service as they are: a sum or difference past
// the 64-bit range stays at its end instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? Limits::max() : Limits::min();
    return sum;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? Limits::max() : Limits::min();
    return difference;
}

} // namespace

ClassClock::LessonTimes ClassClock::lessonTimes(const std::optional<std::string>& duration,
    const std::optional<std::string>& countdown, const std::optional<std::string>& forceclose, double elapsedSeconds)
{
    auto secondsOf = [](const std::optional<std::string>& text) { return platform::leadingInt64(text.value_or("")); };
    return { secondsOf(duration), secondsOf(countdown), secondsOf(forceclose), wholeSeconds(elapsedSeconds) };
}

std::int64_t ClassClock::wholeSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    // 2^63 is exactly representable; anything at or past it is out of range.
    constexpr double kTop = 9223372036854775808.0;
    if (seconds >= kTop)
        return Limits::max();
    if (seconds < -kTop)
        return Limits::min();
    return static_cast<std::int64_t>(std::trunc(seconds));
}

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
    const auto close = saturatingAdd(times.totalTime, times.delayTime);
    const auto warningFrom = saturatingSubtract(end, times.warningTime);
    if (alreadyTime < warningFrom)
        return step;
    if (identity == StudentIdentity && alreadyTime < close)
        return step;
    if (warningFrom < alreadyTime && alreadyTime < end) {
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
    return saturatingAdd(saturatingAdd(times.delayTime / 60, times.totalTime / 60), -(alreadyTime / 60));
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
    m_times.alreadyTime = saturatingAdd(m_times.alreadyTime, 1);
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
