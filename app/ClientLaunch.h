#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Window;
}

class AppDelegate;
class ViewController;

// The start of the client on whatever window system is installed: the
// application delegate, the main interface resource (the login window with
// its controller, which fetches the configuration as it loads), the end of
// launching, and the links the program was started with, handled as an open
// request right after launch. It owns the delegate for the whole run.
class ClientLaunch {
public:
    static std::shared_ptr<ClientLaunch> start(const std::vector<std::string>& links);

    const std::shared_ptr<AppDelegate>& delegate() const { return m_delegate; }
    const std::shared_ptr<platform::Window>& loginWindow() const { return m_loginWindow; }
    std::shared_ptr<ViewController> loginController() const;

private:
    std::shared_ptr<AppDelegate> m_delegate;
    std::shared_ptr<platform::Window> m_loginWindow;
};
