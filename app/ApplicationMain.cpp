#include "app/ApplicationMain.h"

#include "app/ClientLaunch.h"
#include "app/ClientQuit.h"
#include "app/HeadlessRun.h"
#include "app/LessonNetworkBackends.h"
#include "app/MemoryArenas.h"
#include "platform/audio/AudioSystem.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/ExitWaits.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopSignals.h"
#include "platform/foundation/TrustedAuthority.h"
#include "platform/launch/LinkHandoff.h"
#include "platform/net/HttpTransfer.h"
#include "platform/ui/Application.h"
#include "platform/ui/PangoTextEngine.h"
#include "platform/ui/x11/X11WindowSystem.h"
#include "services/account/LessonServers.h"
#include "services/api/LessonServiceAddress.h"
#include "shell/login/LoginView.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using platform::Log;

namespace {

constexpr const char* kLinkVariable = "LESSON_CLIENT_LINK";

// The window system on screen when there is a display; nothing when the run stays headless.
std::shared_ptr<platform::x11::X11WindowSystem> installOnScreenWindowSystem()
{
    // Kept for the life of the process: the application talks to it until exit.
    static std::shared_ptr<platform::x11::X11WindowSystem> onScreen = platform::x11::makeWindowSystemIfDisplayAvailable();
    if (onScreen)
        onScreen->install();
    return onScreen;
}

// The volume slider moves the desktop's volume when a sound server runs.
// The server is asked on a worker once the first window is on screen (at
// once when headless, and after five seconds without a window): the
// question may wait seconds for an answer, and the first window needs
// nothing from it.
void useSoundServerAfterFirstFrame(std::weak_ptr<platform::x11::X11WindowSystem> onScreen, int looksLeft = 250)
{
    auto system = onScreen.lock();
    if (system && system->framesDrawn() == 0 && looksLeft > 0) {
        platform::RunLoop::main().performAfter(
            0.02, [onScreen, looksLeft] { useSoundServerAfterFirstFrame(onScreen, looksLeft - 1); });
        return;
    }
    platform::BackgroundQueue::forWork(platform::BackgroundWork::Devices).async([] {
        platform::AudioSystem::shared().useSoundServer();
    });
}

// How long the end waits for the requests under way (see letRequestsUnderWayEnd).
constexpr auto kRequestsUnderWayBound = std::chrono::seconds(2);

// What the client sent before its end still goes out: the farewell of a
// lesson left on the way out (the "exit" report) and whatever else the
// network workers were sending, within a bound, so that a lesson service that
// does not answer keeps the end no longer.
void letRequestsUnderWayEnd()
{
    if (!platform::BackgroundQueue::forWork(platform::BackgroundWork::Network).waitUntilIdleFor(kRequestsUnderWayBound))
        Log::write("exit: requests still under way after "
            + std::to_string(std::chrono::seconds(kRequestsUnderWayBound).count())
            + " s; the client ends without their answers");
}

} // namespace

std::optional<int> claimSingleInstance(platform::LinkHandoff& handoff, const std::vector<std::string>& links)
{
    switch (handoff.claim()) {
    case platform::LinkHandoff::Role::Secondary: {
        auto refused = std::count_if(links.begin(), links.end(),
            [](const std::string& link) { return !platform::LinkHandoff::canHandOver(link); });
        if (refused > 0) {
            Log::write("launch: refused " + std::to_string(refused)
                + " link(s) that cannot be handed to the running client (empty, longer than "
                + std::to_string(platform::LinkHandoff::kMaxLinkBytes) + " bytes, or holding a line break)");
            return 1;
        }
        if (!handoff.sendLinks(links)) {
            Log::write("launch: the running client did not take the links");
            return 1;
        }
        Log::write("launch: handed the links to the running client");
        return 0;
    }
    case platform::LinkHandoff::Role::Unavailable:
        Log::write("launch: links from later starts cannot be received in this run");
        return std::nullopt;
    case platform::LinkHandoff::Role::Primary:
        handoff.startListening([](std::vector<std::string> received) {
            platform::Application::shared().openURLs(received);
        });
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Takes every "OPTION VALUE" or "OPTION=VALUE" of `option` out of `arguments`
// and hands each value to `use`, which returns why it refuses it, or "".
// The exit status 2 once a value is missing or refused, with the reason on `errors`.
std::optional<int> takeValueOption(std::vector<std::string>& arguments, std::string_view option, std::string_view valueName,
    const std::function<std::string(const std::string&)>& use, std::ostream& errors)
{
    const std::string withEquals = std::string(option) + "=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string value;
        std::size_t taken = 1;
        if (arguments[i] == option) {
            if (i + 1 >= arguments.size()) {
                errors << "lesson-client: " << option << " needs " << valueName << "\n";
                return 2;
            }
            value = arguments[i + 1];
            taken = 2;
        } else if (arguments[i].starts_with(withEquals)) {
            value = arguments[i].substr(withEquals.size());
        } else {
            continue;
        }
        if (auto refusal = use(value); !refusal.empty()) {
            errors << "lesson-client: " << refusal << "\n";
            return 2;
        }
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
            arguments.begin() + static_cast<std::ptrdiff_t>(i + taken));
        --i;
    }
    return std::nullopt;
}

std::string useLessonService(std::string url)
{
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return "the lesson service address must start with http:// or https://";
    if (!url.ends_with("/"))
        url += "/";
    LessonServiceAddress::setBaseUrl(std::move(url));
    return "";
}

std::string useAuthorityFile(const std::string& file)
{
    std::error_code error;
    auto path = std::filesystem::absolute(file, error);
    if (error || !std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), R_OK) != 0)
        return "the authority's certificate " + file + " is not a file this user can read";
    platform::setTrustedAuthorityFile(path.string());
    return "";
}

} // namespace

std::optional<int> takeServerOptions(std::vector<std::string>& arguments, std::ostream& errors)
{
    if (auto status = takeValueOption(arguments, "--lesson-service", "an address (http://HOST:PORT/api/)", useLessonService, errors))
        return status;
    return takeValueOption(arguments, "--lesson-ca", "a file (the lesson servers' authority, PEM)", useAuthorityFile, errors);
}

std::optional<int> handleOptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors)
{
    static constexpr const char* usage = "usage: lesson-client [--lesson-service URL] [--lesson-ca FILE] [LINK]\n"
                                         "Starts the lesson client; LINK (sonvary://lesson?code=CODE, or the pelmora or\n"
                                         "brisolet scheme) joins that lesson, in the client already running if there is one.\n"
                                         "The link may instead be given in the environment variable LESSON_CLIENT_LINK,\n"
                                         "where other users of the machine cannot read it.\n"
                                         "--lesson-service URL: the lesson service to use (http://HOST:PORT/api/), for a\n"
                                         "client on another machine than the service.\n"
                                         "--lesson-ca FILE: the certificate authority (PEM) that the lesson's servers are\n"
                                         "verified against over TLS, in place of the system's; the same as LESSON_CA_FILE.\n";
    for (const auto& argument : arguments) {
        if (!argument.starts_with("-"))
            continue;
        if (argument == "--help" || argument == "-h") {
            out << usage;
            return 0;
        }
        // Shown on a terminal: no control character of the argument reaches it.
        std::string shown = argument;
        std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
        errors << "lesson-client: unknown option " << shown << "\n" << usage;
        return 2;
    }
    return std::nullopt;
}

int applicationMain(int argc, char** argv)
{
    limitMemoryArenas();
    platform::RunLoop::main().adoptCurrentThreadAsMain();
    std::vector<std::string> links(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (auto exitCode = takeServerOptions(links, std::cerr))
        return *exitCode;
    if (auto exitCode = handleOptions(links, std::cout, std::cerr))
        return *exitCode;
    // A link may also come in the environment, which, unlike the arguments,
    // other users of the machine cannot read; it is not passed on further.
    if (const char* link = std::getenv(kLinkVariable); link && *link) {
        links.emplace_back(link);
        ::unsetenv(kLinkVariable);
    }
    Log::setAlsoToStderr(true);

    // SIGTERM, SIGINT and SIGHUP quit the client as Quit does, and it then
    // ends by the signal; one it was started ignoring (but SIGINT) stays
    // ignored. Blocked here, before any thread starts (the link listener
    // below is the first), so that every thread inherits the block and only
    // the main loop takes them; and before anything of the client's that its
    // exit undoes, so that all of that runs before it ends by the signal.
    platform::StopSignals stopSignals;
    platform::LinkHandoff handoff;
    if (auto exitCode = claimSingleInstance(handoff, links))
        return *exitCode;

    // While the display is opened and the login window built, threads of
    // their own make ready what its configuration request needs (in this
    // program, the HTTP module with libcurl: the longest), decode its
    // largest picture and prepare its fonts. Joined at exit.
    static std::jthread preparingRequests(&platform::HttpTransfer::prepare);
    static std::jthread preparingPictures(&LoginView::loadImages);
    platform::PangoTextEngine::loadFontsInBackground(LoginView::fonts());
    // Lessons whose access names a broker and a media server are held with other machines.
    // Their module is loaded only when a lesson names them.
    LessonNetworkBackends::install(loadedServerBackendMakers());
    // A module that does not load stops the join and says so.
    LessonServers::setBackendCheck(loadedBackendsProblem);
    auto windowSystem = installOnScreenWindowSystem();
    bool onScreen = windowSystem != nullptr;
    if (!onScreen)
        Log::write("launch: no display, running headless");
    useSoundServerAfterFirstFrame(windowSystem);
    auto launch = ClientLaunch::start(links);
    std::shared_ptr<HeadlessRun> headless;
    if (!onScreen) {
        headless = std::make_shared<HeadlessRun>(launch, HeadlessRun::defaultFolder(), links);
        headless->start();
    }
    platform::ExitWaits::add(letRequestsUnderWayEnd);
    // Taken from the loop's first turn: one that came during the start waits for it.
    auto quit = std::make_shared<ClientQuit>(launch);
    stopSignals.deliverTo([quit, headless](int signal) {
        // The headless run ends by this quit, not by its own watch as well.
        if (headless)
            headless->stop();
        quit->quitOnSignal(signal);
    });
    int status = platform::Application::shared().run();
    // Before any exit handler: the media stops first (see ExitWaits).
    platform::ExitWaits::runAllBeforeExit(status);
    stopSignals.holdUntilExit();
    return status;
}
