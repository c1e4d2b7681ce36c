#pragma once

#include <string>

namespace platform {

// The desktop: opens addresses in the user's browser.
class Workspace {
public:
    static Workspace& shared();

    // Opens an http or https address through the window system (on screen:
    // the desktop's opener, spawned with the address as its one argument;
    // headless: recorded). Any other address is refused with a log line.
    bool openURL(const std::string& url);

    // Whether `url` is an http or https address without spaces or control characters.
    static bool isOpenableAddress(const std::string& url);
};

// Starts `opener` (looked up on PATH) with `url` as its single argument,
// without a shell, with no signal blocked and each at its default action, and
// reaps it in the background. False when it cannot start.
bool spawnOpener(const std::string& opener, const std::string& url);

} // namespace platform
