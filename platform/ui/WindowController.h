#pragma once

#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace platform {

class ViewController;
class Window;

// Owns a window, made from a named layout resource or given one, and runs
// its load step. windowDidLoad() is an ordinary operation: an owner that
// reuses the controller for a new session may run it again.
class WindowController : public Responder {
public:
    explicit WindowController(std::shared_ptr<Window> window = nullptr);

    // Makes the controller registered under `name`; its window comes from the
    // layout resource of that name. Null when nothing is registered.
    static std::shared_ptr<WindowController> fromLayout(const std::string& name);

    // The window, loaded (windowWillLoad, loadWindow, windowDidLoad) on first use.
    std::shared_ptr<Window> window();
    void setWindow(std::shared_ptr<Window> window);
    bool isWindowLoaded() const { return m_window != nullptr; }
    const std::string& layoutName() const { return m_layoutName; }
    void setLayoutName(std::string name) { m_layoutName = std::move(name); }

    std::shared_ptr<ViewController> contentViewController() const;
    void setContentViewController(std::shared_ptr<ViewController> controller);

    // Brings the window to the front as the key window.
    void showWindow();
    void close();

    virtual void windowWillLoad() { }
    // Makes the window the layout resource describes (a plain titled window
    // without one).
    virtual void loadWindow();
    virtual void windowDidLoad() { }

private:
    std::shared_ptr<Window> m_window;
    std::string m_layoutName;
    bool m_loading { false };
};

} // namespace platform
