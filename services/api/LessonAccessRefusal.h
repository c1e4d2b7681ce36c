#pragma once

#include <cstdint>

// The lesson service's refusal of a running program's lesson access because
// the same login has started the lesson since on another computer (or in
// another run of this program): the newest start holds the lesson. The API
// client then posts the notification (no object) on the default
// notification centre, and the room leaves the lesson rather than taking
// the media access back from the newer program.
namespace LessonAccessRefusal {

inline constexpr std::int64_t OpenedElsewhereCode { 4 };
inline constexpr const char* OpenedElsewhereNotification = "Lesson_Opened_Elsewhere_Key";

} // namespace LessonAccessRefusal
