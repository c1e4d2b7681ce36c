// room-preview: opens one lesson room the way a participant would see it,
// for a developer to look at. It runs the local lesson service in this
// process, logs in by a lesson code, takes the lesson access and opens the
// room registered under that room's layout name; the lesson's other
// participants join through the simulated media and messaging services.
// On a display the room stays open until its window is closed; without one
// the room window is drawn to a PNG and the program ends.
//
//   room-preview classroom|small-class|one-to-one [--code CODE] [--lesson FILE]
//                [--alone] [--png FILE]

#include "app/LayoutRegistrations.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/PulseAudioOutputs.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowRenderer.h"
#include "platform/ui/x11/X11WindowSystem.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/LessonServiceAddress.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ScriptedLessonParticipant.h"
#include "tools/lesson-service/LessonService.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testsupport::RoomKind;
using testsupport::ScriptedLessonParticipant;

namespace {

struct Options {
    RoomKind room { RoomKind::SmallClass };
    std::string code;
    std::filesystem::path lesson;
    std::filesystem::path png { "room-preview.png" };
    bool alone { false };
};

int usage(const std::string& problem)
{
    std::cerr << "room-preview: " << problem << "\n"
              << "usage: room-preview classroom|small-class|one-to-one [--code CODE] [--lesson FILE] [--alone] [--png FILE]\n";
    return 2;
}

std::optional<Options> parse(int argc, char** argv, std::string& problem)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        problem = "name the room to open";
        return std::nullopt;
    }
    Options options;
    auto room = testsupport::roomKindNamed(arguments[0]);
    if (!room) {
        problem = "unknown room \"" + arguments[0] + "\"";
        return std::nullopt;
    }
    options.room = *room;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        bool hasValue = i + 1 < arguments.size();
        if (argument == "--alone") {
            options.alone = true;
        } else if ((argument == "--code" || argument == "--lesson" || argument == "--png") && hasValue) {
            const auto& value = arguments[++i];
            if (argument == "--code")
                options.code = value;
            else if (argument == "--lesson")
                options.lesson = value;
            else
                options.png = value;
        } else {
            problem = "unexpected argument \"" + argument + "\"";
            return std::nullopt;
        }
    }
    // A student of the small class, or of the one-to-one lesson (see room-lessons.json).
    if (options.code.empty())
        options.code = options.room == RoomKind::OneToOne ? "732110" : "732010";
    return options;
}

// Lets the simulated services deliver what they were asked.
void settle() { platform::RunLoop::main().runUntil([] { return false; }, 0.1); }

// The lesson's other participants, joined through the simulated services.
std::vector<std::unique_ptr<ScriptedLessonParticipant>> joinOthers(RoomKind room)
{
    std::vector<std::unique_ptr<ScriptedLessonParticipant>> others;
    auto keys = QVSecretKeyManager::shareManager();
    if (!keys->obj())
        return others;
    auto messages = room == RoomKind::Classroom ? ScriptedLessonParticipant::RoomMessages::Records
                                                : ScriptedLessonParticipant::RoomMessages::GroupCommands;
    auto own = QVAccount::getUserID().value_or(std::string());
    for (const auto& user : keys->obj()->user_list) {
        if (!user.uid || *user.uid == own)
            continue;
        others.push_back(std::make_unique<ScriptedLessonParticipant>(
            *user.uid, ScriptedLessonParticipant::Lesson::fromStoredAccess(), messages, settle));
        others.back()->join();
    }
    return others;
}

} // namespace

int main(int argc, char** argv)
{
    std::string problem;
    auto options = parse(argc, argv, problem);
    if (!options)
        return usage(problem);

    platform::Log::setAlsoToStderr(true);
    platform::RunLoop::main().adoptCurrentThreadAsMain();
    registerApplicationLayouts();
    platform::AudioSystem::shared().setSoundServerConnector(&platform::PulseAudioOutputs::connect);
    platform::AudioSystem::shared().useSoundServer();
    auto onScreen = platform::x11::makeWindowSystemIfDisplayAvailable();
    if (onScreen)
        onScreen->install();

    std::string error;
    auto lessonPath = options->lesson.empty() ? testsupport::RoomLessons::path() : options->lesson;
    auto lesson = lessonservice::LessonFile::load(lessonPath, error);
    if (!lesson) {
        std::cerr << "room-preview: " << error << "\n";
        return 1;
    }
    lessonservice::LessonService service(std::move(*lesson));
    if (!service.start(0)) {
        std::cerr << "room-preview: the local lesson service could not start\n";
        return 1;
    }
    LessonServiceAddress::setBaseUrl(service.baseUrl());

    std::optional<bool> taken;
    testsupport::takeLessonAccessByCode(options->code, [&](bool succeeded) { taken = succeeded; });
    platform::RunLoop::main().runUntil([&] { return taken.has_value(); }, 15);
    if (!taken.value_or(false)) {
        std::cerr << "room-preview: no lesson access for code " << options->code << "\n";
        return 1;
    }

    auto room = testsupport::openRoom(options->room);
    if (!room) {
        std::cerr << "room-preview: no room is registered as " << testsupport::roomLayoutName(options->room) << "\n";
        return 1;
    }
    auto others = options->alone ? std::vector<std::unique_ptr<ScriptedLessonParticipant>> {} : joinOthers(options->room);
    settle();

    if (!onScreen) {
        // Let the first frames and the layout settle, then show what a person would see.
        platform::RunLoop::main().runUntil([] { return false; }, 1);
        auto window = room->window();
        if (!window || !platform::renderWindowToPng(*window, options->png)) {
            std::cerr << "room-preview: the room window could not be drawn\n";
            return 1;
        }
        std::cout << "room-preview: drew " << options->png.string() << "\n";
        return 0;
    }
    // The preview is its room: when the room window closes (the lesson was
    // left, or the window closed) the program ends, even though the login
    // window it would go back to was never made here.
    static int roomClosed = 0;
    std::weak_ptr<platform::Window> roomWindow = room->window();
    platform::NotificationCenter::defaultCenter().addObserver(&roomClosed, platform::Window::WillCloseNotification,
        [roomWindow](const platform::Notification& notification) {
            auto window = roomWindow.lock();
            if (!window || notification.sender != window.get())
                return;
            platform::dispatchMain([] { platform::Application::shared().terminate(0); });
        });
    return platform::Application::shared().run();
}
