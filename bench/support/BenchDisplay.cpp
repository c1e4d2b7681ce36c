#include "bench/support/BenchDisplay.h"

#include "platform/ui/Application.h"
#include "tests/platform/ui_x11/XvfbServer.h"

#include <cstdlib>
#include <string>

namespace bench {

std::shared_ptr<platform::x11::X11WindowSystem>& benchDisplay()
{
    static std::unique_ptr<x11test::XvfbServer> server;
    static std::shared_ptr<platform::x11::X11WindowSystem> system = [] {
        const char* name = std::getenv("DISPLAY");
        std::string displayName = name ? name : "";
        if (displayName.empty()) {
            std::string whyNot;
            server = x11test::XvfbServer::start(false, whyNot);
            if (server)
                displayName = server->displayName();
        }
        auto made = displayName.empty() ? nullptr : platform::x11::X11WindowSystem::connect(displayName);
        if (made) {
            made->install();
            platform::Application::shared().finishLaunching();
        }
        return made;
    }();
    return system;
}

} // namespace bench
