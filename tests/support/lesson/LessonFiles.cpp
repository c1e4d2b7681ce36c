#include "tests/support/lesson/LessonFiles.h"

#include "platform/foundation/Bundle.h"

#include <iostream>

namespace testsupport {

std::filesystem::path RoomLessons::path()
{
    // The source path the compiler saw may be relative to the build folder;
    // the program's resources folder lies beside the sources.
    std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path() / "room-lessons.json";
    if (std::filesystem::exists(beside))
        return beside;
    auto fromResources = platform::Bundle::main().resourcesDirectory().parent_path() / "tests" / "support" / "lesson"
        / "room-lessons.json";
    return std::filesystem::exists(fromResources) ? fromResources : beside;
}

lessonservice::LessonFile RoomLessons::load()
{
    std::string error;
    auto lesson = lessonservice::LessonFile::load(path(), error);
    if (!lesson)
        std::cerr << "room lessons: " << error << "\n";
    return lesson.value_or(lessonservice::LessonFile {});
}

} // namespace testsupport
