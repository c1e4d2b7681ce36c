#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class WindowController;
}
namespace lessonservice {
class LessonService;
}

namespace testsupport {

// The three lesson rooms and the layout names they register their window
// controllers under.
enum class RoomKind { Classroom, SmallClass, OneToOne };
const char* roomLayoutName(RoomKind kind);
// "classroom", "small-class" or "one-to-one"; nothing for another word.
std::optional<RoomKind> roomKindNamed(std::string_view name);

// Points the client's lesson calls at `service` (started), with the bound a
// local service answers within on however loaded a machine.
void pointClientAt(const lessonservice::LessonService& service);

// The login road's service calls without the login window: the
// configuration, the log-in by `code` and the lesson access of the lesson it
// names, against the lesson service whose address is set. `done` gets true
// once the lesson access is stored. Asynchronous: run the main loop.
void takeLessonAccessByCode(const std::string& code, std::function<void(bool succeeded)> done);

// Opens the room of `kind` as the login road opens the classroom: the window
// controller registered under the room's layout name, made with the stored
// lesson access in place, its window in front. Null, with a log line, when
// no lesson access is stored or no room is registered under that name.
std::shared_ptr<platform::WindowController> openRoom(RoomKind kind);
std::shared_ptr<platform::WindowController> openRoomByLayoutName(const std::string& layoutName);

} // namespace testsupport
