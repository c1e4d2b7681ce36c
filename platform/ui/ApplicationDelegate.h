#pragma once

#include <string>
#include <vector>

namespace platform {

// What the program hears from the application object. Every operation is
// optional: the defaults do nothing.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual void applicationWillFinishLaunching() { }
    virtual void applicationDidFinishLaunching() { }
    // Links the desktop asked the program to open, in the order given.
    virtual void applicationOpenURLs(const std::vector<std::string>&) { }
    virtual void applicationDidBecomeActive() { }
    virtual void applicationDidResignActive() { }
    virtual void applicationWillTerminate() { }
};

} // namespace platform
