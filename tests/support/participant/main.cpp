// lesson-participant: one participant of a lesson in a process of its own,
// driven line by line on its standard input, for tests of lessons held
// between processes. It logs in by a lesson code against a lesson service,
// opens the room on the headless window system (1440 × 900 screen), or on
// the X display --display names, where it draws its tiles as the client
// does, meets the others through the lesson's broker and media server, and
// then obeys (press, answer and drag only when headless):
//
//   press IDENTIFIER        presses the shown, enabled button of that identifier in any window
//   answer                  answers the sheet shown on any window with its first button
//   drag X1 Y1 X2 Y2        drags the pointer between two screen points (origin bottom left)
//   wait SECONDS            lets the lesson run that long
//   snapshot FILE           draws the room window to a PNG
//   delay UID SECONDS       collects, for that long, the delay of each decoded
//                           camera picture of user UID (its capture time, which
//                           the sender stamps with --stamp-capture-time, to now,
//                           one clock for every process of the machine) and
//                           answers "ok COUNT MIN MEDIAN P95 WIDTHxHEIGHT", the
//                           delays in milliseconds and the last picture's size
//   online                  answers "ok" and the user ids the classroom shows online, in order
//   camera DEVICEID         chooses that camera, as the device menu does
//   videos UID|all          pages off every other user's video, as a page of
//                           one tile does, and UID's on; "all" pages every one on
//   paging stop|hide        whether a paged-off video stops arriving (the
//                           default) or, as it used to, is only hidden
//   picture UID FILE        writes the next decoded picture of user UID (his
//                           camera or his shared screen) to FILE as a binary
//                           PPM and answers "ok WIDTHxHEIGHT"
//   drawn                   answers "ok FRAMES", the frames drawn on the X
//                           display so far (0 when headless)
//   quit                    ends the program (also at the end of the input)
//
// Each command is answered with one line, "ok" or "error: REASON". The first
// line it prints is "ready USERID" once the room is open, or "error: ..." and
// it ends with status 1.
//
//   lesson-participant --lesson-service URL --code CODE [--room classroom|small-class|one-to-one]
//                      [--stamp-capture-time] [--display :N]

#include "app/LayoutRegistrations.h"
#include "app/LessonNetworkBackends.h"
#include "app/MemoryArenas.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "platform/rtc/webrtc/FrameTimeStamp.h"
#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowRenderer.h"
#include "platform/ui/x11/X11WindowSystem.h"
#include "services/account/QVAccount.h"
#include "services/api/LessonServiceAddress.h"
#include "services/realtime/AgoraManager.h"
#include "services/util/MediaUserID.h"
#include "services/roomstate/CROperationManager.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/SampleSummary.h"
#include "tests/support/lesson/ViewLookup.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string service;
    std::string code;
    testsupport::RoomKind room { testsupport::RoomKind::Classroom };
    bool stampCaptureTime { false };
    // The X display to draw on; empty for the headless window system.
    std::string display;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--stamp-capture-time") {
            options.stampCaptureTime = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        std::string value = argv[++i];
        if (name == "--lesson-service")
            options.service = value;
        else if (name == "--code")
            options.code = value;
        else if (name == "--display")
            options.display = value;
        else if (name == "--room" && testsupport::roomKindNamed(value))
            options.room = *testsupport::roomKindNamed(value);
        else
            return std::nullopt;
    }
    if (options.service.empty() || options.code.empty())
        return std::nullopt;
    return options;
}

void answer(const std::string& line)
{
    std::cout << line << std::endl;
}

class Participant {
public:
    Participant(std::shared_ptr<platform::WindowController> room, std::shared_ptr<LessonMediaBackend> media,
        std::shared_ptr<platform::x11::X11WindowSystem> onScreen)
        : m_room(std::move(room))
        , m_media(std::move(media))
        , m_onScreen(std::move(onScreen))
    {
        // The driver presses and drags on the headless window system only.
        if (!m_onScreen)
            m_driver = std::make_unique<platform::UIDriver>();
    }

    // False once the participant is to end.
    bool obey(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit")
            return false;
        if (!m_driver && (command == "press" || command == "answer" || command == "drag")) {
            answer("error: " + command + " works on the headless window system only");
            return true;
        }
        if (command == "press") {
            std::string identifier;
            words >> identifier;
            auto result = pressAnywhere(identifier);
            answer(result == testsupport::PressResult::Pressed ? "ok" : std::string("error: ") + testsupport::describe(result));
        } else if (command == "answer") {
            answer(answerSheet() ? "ok" : "error: no sheet is shown");
        } else if (command == "drag") {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (!(words >> x1 >> y1 >> x2 >> y2)) {
                answer("error: drag needs X1 Y1 X2 Y2");
            } else {
                m_driver->drag({ x1, y1 }, { x2, y2 }, 8);
                m_driver->settle();
                answer("ok");
            }
        } else if (command == "wait") {
            double seconds = 0;
            words >> seconds;
            platform::RunLoop::main().runUntil([] { return false; }, seconds);
            answer("ok");
        } else if (command == "delay") {
            std::uint64_t uid = 0;
            double seconds = 0;
            if (!(words >> uid >> seconds) || seconds <= 0)
                answer("error: delay needs UID SECONDS");
            else
                answer(measureDelay(uid, seconds));
        } else if (command == "online") {
            std::string users;
            for (const auto& user : CROperationManager::shareManager()->onlineUsers())
                users += " " + user;
            answer("ok" + users);
        } else if (command == "camera") {
            AgoraRtcDeviceInfo camera;
            camera.type = static_cast<std::int32_t>(platform::RtcDeviceType::VideoCapture);
            words >> camera.deviceId;
            int result = AgoraManager::shareInstance()->setDeviceByUser(camera);
            answer(result == 0 ? "ok" : "error: the camera was refused with " + std::to_string(result));
        } else if (command == "videos") {
            std::string kept;
            words >> kept;
            auto agora = AgoraManager::shareInstance();
            for (const auto& user : CROperationManager::shareManager()->onlineUsers())
                if (user != QVAccount::getUserID())
                    agora->muteRemoteVideoStreamForUser(mediaUserIDFromText(user), kept != "all" && user != kept);
            answer(kept.empty() ? "error: videos needs a user id or all" : "ok");
        } else if (command == "paging") {
            std::string mode;
            words >> mode;
            auto engine = m_media->networkedEngine();
            if (!engine) {
                answer("error: the lesson has no media server");
            } else if (mode != "stop" && mode != "hide") {
                answer("error: paging needs stop or hide");
            } else {
                engine->setStopsHiddenRemoteVideo(mode == "stop");
                answer("ok");
            }
        } else if (command == "drawn") {
            answer("ok " + std::to_string(m_onScreen ? m_onScreen->framesDrawn() : 0));
        } else if (command == "picture") {
            std::uint64_t uid = 0;
            std::string path;
            words >> uid >> path;
            answer(path.empty() ? "error: picture needs a user id and a file" : savePicture(uid, path));
        } else if (command == "snapshot") {
            std::string path;
            words >> path;
            auto window = m_room->window();
            answer(window && platform::renderWindowToPng(*window, path) ? "ok" : "error: the room window could not be drawn");
        } else {
            answer("error: unknown command");
        }
        return true;
    }

private:
    std::string measureDelay(std::uint64_t uid, double seconds)
    {
        auto engine = m_media->networkedEngine();
        if (!engine)
            return "error: the lesson has no media server";
        std::vector<double> delays;
        // Pictures without a readable stamp, and the last one's size: tells a
        // stream that stopped from one whose stamps do not survive.
        int unstamped = 0;
        std::string lastSize;
        engine->setRemoteFrameObserver([&, uid](std::uint64_t from, const platform::VideoFrame& frame) {
            if (from != uid)
                return;
            lastSize = std::to_string(frame.width) + "x" + std::to_string(frame.height);
            // A picture pieced together from two frames after a loss can
            // carry a stamp that passes its check yet was never sent; one
            // from the future surely was not.
            auto stamp = platform::FrameTimeStamp::read(frame);
            auto now = platform::FrameTimeStamp::nowMillis();
            if (stamp && *stamp <= now)
                delays.push_back(static_cast<double>(now - *stamp));
            else
                ++unstamped;
        });
        platform::RunLoop::main().runUntil([] { return false; }, seconds);
        engine->setRemoteFrameObserver(nullptr);
        auto summary = testsupport::SampleSummary::of(delays);
        if (!summary)
            return "error: no stamped picture of user " + std::to_string(uid) + " arrived ("
                + (unstamped ? std::to_string(unstamped) + " without a stamp, the last " + lastSize : "none at all")
                + (engine->isRemoteVideoWanted(uid) ? "" : "; its video is muted or paged off here") + ")";
        std::ostringstream line;
        line << "ok " << summary->count << " " << summary->minimum << " " << summary->median << " " << summary->p95 << " "
             << lastSize;
        return line.str();
    }

    std::string savePicture(std::uint64_t uid, const std::string& path)
    {
        auto engine = m_media->networkedEngine();
        if (!engine)
            return "error: the lesson has no media server";
        std::optional<std::string> result;
        engine->setRemoteFrameObserver([&, uid](std::uint64_t from, const platform::VideoFrame& frame) {
            if (from != uid || result || !frame.isComplete())
                return;
            std::ofstream out(path, std::ios::binary);
            out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) {
                    const std::uint32_t pixel = frame.pixel(x, y);
                    const char rgb[] { static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel) };
                    out.write(rgb, 3);
                }
            result = out.good() ? "ok " + std::to_string(frame.width) + "x" + std::to_string(frame.height)
                                : "error: " + path + " could not be written";
        });
        platform::RunLoop::main().runUntil([&] { return result.has_value(); }, 30);
        engine->setRemoteFrameObserver(nullptr);
        return result.value_or("error: no picture of user " + std::to_string(uid) + " arrived");
    }

    testsupport::PressResult pressAnywhere(const std::string& identifier)
    {
        auto windows = platform::Application::shared().orderedWindows();
        auto result = testsupport::PressResult::NotFound;
        for (const auto& window : windows) {
            if (!window->isVisible() || !testsupport::findViewByIdentifier(*window, identifier))
                continue;
            result = testsupport::pressButton(*m_driver, window->contentView(), identifier);
            if (result == testsupport::PressResult::Pressed)
                break;
        }
        m_driver->settle();
        return result;
    }

    bool answerSheet()
    {
        for (const auto& window : platform::Application::shared().orderedWindows()) {
            if (window->attachedSheet() && m_driver->answerSheet(*window, platform::ModalResponse::FirstButton)) {
                m_driver->settle();
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<platform::WindowController> m_room;
    std::shared_ptr<LessonMediaBackend> m_media;
    std::shared_ptr<platform::x11::X11WindowSystem> m_onScreen;
    std::unique_ptr<platform::UIDriver> m_driver;
};

} // namespace

int main(int argc, char** argv)
{
    // As the client does, so that its memory is the client's.
    limitMemoryArenas();
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: lesson-participant --lesson-service URL --code CODE [--room classroom|small-class|one-to-one]"
                     " [--stamp-capture-time] [--display :N]\n";
        return 2;
    }
    platform::Log::setAlsoToStderr(true);
    platform::RunLoop::main().adoptCurrentThreadAsMain();
    registerApplicationLayouts();
    auto media = LessonNetworkBackends::install(linkedServerBackendMakers());
    media->setStampCaptureTime(options->stampCaptureTime);
    std::shared_ptr<platform::x11::X11WindowSystem> onScreen;
    if (!options->display.empty()) {
        onScreen = platform::x11::X11WindowSystem::connect(options->display);
        if (!onScreen) {
            answer("error: the display " + options->display + " did not answer");
            return 1;
        }
        onScreen->install();
    } else {
        platform::UIDriver().setScreens({ { 0, 0, 1440, 900 } });
    }
    platform::Application::shared().finishLaunching();
    LessonServiceAddress::setBaseUrl(options->service);

    std::optional<bool> taken;
    testsupport::takeLessonAccessByCode(options->code, [&](bool succeeded) { taken = succeeded; });
    platform::RunLoop::main().runUntil([&] { return taken.has_value(); }, 15);
    if (!taken.value_or(false)) {
        answer("error: no lesson access for code " + options->code);
        return 1;
    }
    auto room = testsupport::openRoom(options->room);
    if (!room) {
        answer("error: the room did not open");
        return 1;
    }
    Participant participant(room, media, onScreen);
    answer("ready " + QVAccount::getUserID().value_or(std::string()));

    // Lines are read on a thread of their own and obeyed on the main thread,
    // one at a time, while the lesson runs in between. The reader is left
    // behind at the end: it may still wait for a line that never comes.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread([ended, &participant] {
        std::string line;
        while (!*ended && std::getline(std::cin, line)) {
            platform::dispatchMain([ended, &participant, line] {
                if (!*ended && !participant.obey(line))
                    *ended = true;
            });
        }
        *ended = true;
        platform::dispatchMain([] { });
    }).detach();
    while (!*ended)
        platform::RunLoop::main().runUntil([&] { return ended->load(); }, 3600);
    std::_Exit(0);
}
