#include "app/ApplicationMain.h"

#include "app/ClientLaunch.h"
#include "app/HeadlessRun.h"
#include "platform/audio/AudioSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/launch/LinkHandoff.h"
#include "platform/ui/Application.h"
#include "platform/ui/x11/X11WindowSystem.h"

#include <string>
#include <vector>

using platform::Log;

namespace {

// The window system on screen when there is a display; false when the run stays headless.
bool installOnScreenWindowSystem()
{
    // Kept for the life of the process: the application talks to it until exit.
    static std::shared_ptr<platform::x11::X11WindowSystem> onScreen = platform::x11::makeWindowSystemIfDisplayAvailable();
    if (!onScreen)
        return false;
    onScreen->install();
    return true;
}

} // namespace

std::optional<int> claimSingleInstance(platform::LinkHandoff& handoff, const std::vector<std::string>& links)
{
    switch (handoff.claim()) {
    case platform::LinkHandoff::Role::Secondary:
        if (!handoff.sendLinks(links)) {
            Log::write("launch: the running client did not take the links");
            return 1;
        }
        Log::write("launch: handed the links to the running client");
        return 0;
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

int applicationMain(int argc, char** argv)
{
    Log::setAlsoToStderr(true);
    platform::RunLoop::main().adoptCurrentThreadAsMain();
    std::vector<std::string> links(argv + (argc > 0 ? 1 : 0), argv + argc);

    platform::LinkHandoff handoff;
    if (auto exitCode = claimSingleInstance(handoff, links))
        return *exitCode;

    // The volume slider moves the desktop's volume when a sound server runs.
    platform::AudioSystem::shared().useSoundServer();
    bool onScreen = installOnScreenWindowSystem();
    if (!onScreen)
        Log::write("launch: no display, running headless");
    auto launch = ClientLaunch::start(links);
    std::shared_ptr<HeadlessRun> headless;
    if (!onScreen) {
        headless = std::make_shared<HeadlessRun>(launch, HeadlessRun::defaultFolder(), !links.empty());
        headless->start();
    }
    return platform::Application::shared().run();
}
