#include "rooms/common/ClassClock.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Reading = ClassClock::Reading;
using Readings = std::vector<Reading>;

constexpr std::int64_t Teacher = 1;
constexpr std::int64_t Student = 0;
constexpr std::int64_t Assistant = 3;

// A 45-minute lesson marked in its last 5 minutes, with 10 minutes of overrun.
const ClassClock::LessonTimes Lesson { 2700, 300, 600, 0 };

TEST(ClassClockTest, EachSecondOfTheLessonShowsItsStatusAndTheOverrunsEndCloses)
{
    struct Case {
        std::int64_t identity;
        std::int64_t alreadyTime;
        Readings readings;
        bool closes;
    } cases[] = {
        // Before the start: the started minute counts.
        { Teacher, -90, { { 2, 1 } }, false },
        { Teacher, -60, { { 2, 1 } }, false },
        { Teacher, -59, { { 1, 1 } }, false },
        { Student, -1, { { 1, 1 } }, false },
        { Teacher, 0, { { 0, 2 } }, false },
        // The warning lead begins after 2,400 s.
        { Teacher, 2400, { { 2400, 2 } }, false },
        { Teacher, 2401, { { 2401, 2 }, { 2401, 3 } }, false },
        { Assistant, 2699, { { 2699, 2 }, { 2699, 3 } }, false },
        // The end itself is neither warning nor overrun.
        { Teacher, 2700, { { 2700, 2 } }, false },
        // The overrun counts its minutes down: 10 + 45 - 45, then 10 + 45 - 54.
        { Teacher, 2701, { { 2701, 2 }, { 10, 4 } }, false },
        { Teacher, 3239, { { 3239, 2 }, { 2, 4 } }, false },
        { Teacher, 3240, { { 3240, 2 }, { 1, 4 } }, false },
        { Teacher, 3299, { { 3299, 2 }, { 1, 4 } }, false },
        { Teacher, 3300, { { 3300, 2 } }, true },
        // A student sees the running time throughout and is closed at the same second.
        { Student, 2401, { { 2401, 2 } }, false },
        { Student, 2701, { { 2701, 2 } }, false },
        { Student, 3299, { { 3299, 2 } }, false },
        { Student, 3300, { { 3300, 2 } }, true },
    };
    for (const auto& c : cases) {
        auto step = ClassClock::stepAt(Lesson, c.alreadyTime, c.identity);
        EXPECT_EQ(step.readings, c.readings) << "identity " << c.identity << " at " << c.alreadyTime;
        EXPECT_EQ(step.closes, c.closes) << "identity " << c.identity << " at " << c.alreadyTime;
    }
}

TEST(ClassClockTest, ALessonWithoutTimesClosesAtTheStartAndWithoutOverrunAtTheEnd)
{
    EXPECT_TRUE(ClassClock::stepAt({}, 0, Teacher).closes);
    EXPECT_TRUE(ClassClock::stepAt({}, 0, Student).closes);
    EXPECT_FALSE(ClassClock::stepAt({}, -1, Student).closes);
    const ClassClock::LessonTimes noOverrun { 2700, 300, 0, 0 };
    EXPECT_FALSE(ClassClock::stepAt(noOverrun, 2699, Student).closes);
    EXPECT_TRUE(ClassClock::stepAt(noOverrun, 2700, Student).closes);
    EXPECT_EQ(ClassClock::stepAt(noOverrun, 2700, Teacher).readings, (Readings { { 2700, 2 } }));
}

class RunningClassClockTest : public testsupport::ProcessFixture { };

TEST_F(RunningClassClockTest, TicksEverySecondFromTheJoinAndStopsItselfAtTheClose)
{
    // Joined 90 s before the start; one step at once, as a room does when it appears.
    ClassClock clock({ 2700, 300, 600, -90 }, Teacher);
    std::vector<ClassClock::Step> steps;
    clock.start([&](const ClassClock::Step& step) { steps.push_back(step); });
    clock.tick();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].readings, (Readings { { 2, 1 } })) << "89 s before the start";
    advance(0.999);
    EXPECT_EQ(steps.size(), 1u);
    advance(0.001);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].alreadyTime, -88);
    advance(29);
    EXPECT_EQ(steps.back().readings, (Readings { { 1, 1 } })) << "59 s before the start";

    advance(static_cast<double>(3299 - steps.back().alreadyTime));
    EXPECT_FALSE(steps.back().closes);
    EXPECT_TRUE(clock.isTicking());
    advance(1);
    EXPECT_TRUE(steps.back().closes);
    EXPECT_EQ(steps.back().alreadyTime, 3300);
    EXPECT_FALSE(clock.isTicking());
    const auto count = steps.size();
    advance(5);
    clock.tick();
    EXPECT_EQ(steps.size(), count) << "a step after the close does nothing";
}

TEST_F(RunningClassClockTest, AStoppedClockHandsOverNothingAndTheRoomMayDropItInsideAStep)
{
    auto clock = std::make_unique<ClassClock>(ClassClock::LessonTimes { 2700, 300, 600, 3298 }, Student);
    int closes = 0;
    int steps = 0;
    auto onStep = [&](const ClassClock::Step& step) {
        ++steps;
        if (step.closes) {
            ++closes;
            clock.reset(); // the room lets go of its clock while it leaves
        }
    };
    clock->start(onStep);
    clock->start(onStep); // started twice: still one timer
    advance(3);
    EXPECT_EQ(steps, 2) << "one timer";
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(clock);

    ClassClock stopped({ 2700, 300, 600, 0 }, Teacher);
    int handed = 0;
    stopped.start([&](const ClassClock::Step&) { ++handed; });
    stopped.stop();
    stopped.tick();
    advance(2);
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(stopped.alreadyTime(), 0);
}

} // namespace

TEST(ClassClockTest, AbsurdLessonTimesSaturateInsteadOfWrapping)
{
    constexpr auto Most = std::numeric_limits<std::int64_t>::max();
    constexpr auto Least = std::numeric_limits<std::int64_t>::min();
    // The service's huge texts read as the largest value.
    const ClassClock::LessonTimes endless { Most, 300, Most, 0 };
    for (auto identity : { Student, Teacher }) {
        for (std::int64_t second : { std::int64_t { 2401 }, std::int64_t { 2700 }, std::int64_t { 3300 }, Most - 400 }) {
            auto step = ClassClock::stepAt(endless, second, identity);
            EXPECT_EQ(step.readings, (Readings { { second, 2 } })) << identity << " at " << second;
            EXPECT_FALSE(step.closes) << identity << " at " << second;
        }
    }
    // A lead longer than any lesson marks it from the start; a negative one
    // past the range never does.
    EXPECT_EQ(ClassClock::stepAt({ 2700, Most, 600, 0 }, 10, Teacher).readings, (Readings { { 10, 2 }, { 10, 3 } }));
    EXPECT_EQ(ClassClock::stepAt({ 2700, Least, 600, 0 }, 10, Teacher).readings, (Readings { { 10, 2 } }));

    EXPECT_EQ(ClassClock::lessonTimes("99999999999999999999999", "300", "99999999999999999999999", 1.8e19).alreadyTime, Most);
    EXPECT_EQ(ClassClock::lessonTimes("2700", "300", "600", -1.8e19).alreadyTime, Least);
    EXPECT_EQ(ClassClock::lessonTimes("2700", "300", "600", std::nan("")).alreadyTime, 0);
    EXPECT_EQ(ClassClock::lessonTimes("2700", "x", "600", -90.7), (ClassClock::LessonTimes { 2700, 0, 600, -90 }));

    // A clock at the end of time stays there.
    ClassClock clock({ Most, 0, Most, Most }, Teacher);
    clock.tick();
    EXPECT_EQ(clock.alreadyTime(), Most);
}
