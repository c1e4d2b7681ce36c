#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <filesystem>

namespace testsupport {

// The lessons the room tests and the room preview run against
// (room-lessons.json beside this header), already under way:
// - meeting 9101, a small class: teacher 2001 (code 732001), assistant 2003
//   (732003) and the students 2010 to 2014 (732010 to 732014);
// - meeting 9102, one to one: teacher 2101 (732101) and student 2110 (732110);
// - meeting 9103, one to one with an assistant: teacher 2201 (732201),
//   assistant 2203 (732203) and student 2210 (732210).
// Every participant's log-in code is "73" followed by the user id.
struct RoomLessons {
    static constexpr const char* SmallClassMeeting = "9101";
    static constexpr const char* OneToOneMeeting = "9102";
    static constexpr const char* OneToOneWithAssistantMeeting = "9103";

    static std::filesystem::path path();
    // Empty (with the reason on stderr) when the file cannot be read.
    static lessonservice::LessonFile load();
};

} // namespace testsupport
