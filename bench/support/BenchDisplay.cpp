/*
 * Sets up, once per process, the X display the on-screen benchmarks draw on, and reports the
 * processor time of an Xvfb started for them. benchDisplay fills a function-local Xvfb holder that
 * benchServerSeconds reads later, so the server time is known only after benchDisplay has started
 * a private server.
 */
#include "bench/support/BenchDisplay.h"

#include "platform/ui/Application.h"
#include "tests/support/display/XvfbServer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

namespace bench {

namespace {

// The server lives in a function-local static so both functions reach the same one and it stays up
// for the whole process.
std::unique_ptr<x11test::XvfbServer>& privateServer()
{
    static std::unique_ptr<x11test::XvfbServer> server;
    return server;
}

} // namespace

std::shared_ptr<platform::x11::X11WindowSystem>& benchDisplay()
{
    auto& server = privateServer();
    // The lambda runs only on the first call, so later calls return the same system, null
    // included; an empty $DISPLAY counts as unset.
    static std::shared_ptr<platform::x11::X11WindowSystem> system = [&server] {
        const char* name = std::getenv("DISPLAY");
        std::string displayName = name ? name : "";
        if (displayName.empty()) {
            std::string whyNot;
            server = x11test::XvfbServer::start(false, whyNot);
            if (server)
                displayName = server->displayName();
        }
        // Null when no display name could be had, or when connect returns null.
        auto made = displayName.empty() ? nullptr : platform::x11::X11WindowSystem::connect(displayName);
        if (made) {
            made->install();
            platform::Application::shared().finishLaunching();
        }
        return made;
    }();
    return system;
}

double benchServerSeconds()
{
    auto& server = privateServer();
    if (!server)
        return -1;
    std::ifstream stat("/proc/" + std::to_string(server->serverPid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's name, which ends with the last ')':
    // state is the 3rd, utime the 14th and stime the 15th.
    auto end = line.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(end + 1));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // k numbers the fields from the state on and stops after stime; a short line leaves the
    // missing times at 0.
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14)
            user = std::stoull(field);
        else if (k == 15)
            system = std::stoull(field);
    }
    // utime and stime are in clock ticks, e.g. 250 ticks at 100 per second give 2.5 s.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace bench
