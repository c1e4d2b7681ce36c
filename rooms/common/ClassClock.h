#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The class clock every room runs: from the lesson's length, warning lead,
// allowed overrun and the time already gone, each second turns into what the
// clock shows (minutes to the start, the elapsed time, the elapsed time in
// the last minutes, the minutes of overrun left) and, once the overrun has
// run out, into the room's automatic close. Students see neither the warning
// nor the overrun. It ticks on the main run loop, so a test moves it with
// the manual clock.
class ClassClock {
public:
    // Seconds, as the lesson access gives them.
    struct LessonTimes {
        std::int64_t totalTime { 0 }; // the lesson's length
        std::int64_t warningTime { 0 }; // the lead before the end that is marked
        std::int64_t delayTime { 0 }; // the overrun allowed after the end
        std::int64_t alreadyTime { 0 }; // elapsed at the start of the clock; negative before the lesson
        bool operator==(const LessonTimes&) const = default;
    };
    // The times of a lesson from the lesson access's texts (a text that is
    // not a number reads as 0) and the seconds gone since its start (negative
    // before it). Absurd values saturate instead of wrapping.
    static LessonTimes lessonTimes(const std::optional<std::string>& duration,
        const std::optional<std::string>& countdown, const std::optional<std::string>& forceclose, double elapsedSeconds);
    // `seconds` truncated to whole seconds, held within the 64-bit range (0 for not-a-number).
    static std::int64_t wholeSeconds(double seconds);

    // The clock's statuses (the control bars' ClockStatus).
    enum Status : std::int64_t { BeforeStart = 1, Running = 2, EndingSoon = 3, Overrun = 4 };
    struct Reading {
        std::int64_t value { 0 };
        std::int64_t status { 0 };
        bool operator==(const Reading&) const = default;
    };
    // One second: what the clock shows, in order (the last one stays on
    // screen), and whether the room closes now.
    struct Step {
        std::int64_t alreadyTime { 0 };
        std::vector<Reading> readings;
        bool closes { false };
    };
    // The identity code of a student; every other identity sees the warning
    // and the overrun.
    static constexpr std::int64_t StudentIdentity = 0;

    // What the clock shows at `alreadyTime` seconds into the lesson.
    static Step stepAt(const LessonTimes& times, std::int64_t alreadyTime, std::int64_t identity);
    // Minutes to the start at `alreadyTime` (< 0): the started minute counts.
    static std::int64_t minutesToStart(std::int64_t alreadyTime);
    // Minutes of the overrun left at `alreadyTime` (between the end and the close).
    static std::int64_t overrunMinutesLeft(const LessonTimes& times, std::int64_t alreadyTime);

    ClassClock(LessonTimes times, std::int64_t identity);
    ~ClassClock();
    ClassClock(const ClassClock&) = delete;
    ClassClock& operator=(const ClassClock&) = delete;

    // Ticks once a second from now on, handing each step to `onStep`; a
    // clock already ticking keeps its timer.
    void start(std::function<void(const Step&)> onStep);
    // One second now (also before start()): the time moves on by one and the
    // step is handed over. A clock that has closed the room or was stopped
    // moves no more and hands over nothing, so a step that was already on its
    // way when the clock stopped cannot close the room a second time.
    void tick();
    // Stops for good; ticks that come later do nothing.
    void stop();

    bool isTicking() const { return m_timer && m_timer->isValid(); }
    bool isStopped() const { return m_stopped; }
    const LessonTimes& times() const { return m_times; }
    std::int64_t alreadyTime() const { return m_times.alreadyTime; }

private:
    LessonTimes m_times;
    std::int64_t m_identity { 0 };
    std::function<void(const Step&)> m_onStep;
    std::shared_ptr<platform::Timer> m_timer;
    bool m_stopped { false };
};
