#pragma once

#include "platform/foundation/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class ViewController;
class Window;
class WindowController;

// What a layout resource (resources/layouts/<name>.json) says about the
// window or view it makes.
struct LayoutDescription {
    std::optional<Rect> contentRect;
    unsigned styleMask { 15 };
    std::string titleKey;
    bool centered { false };
    std::optional<Rect> viewFrame;
    std::string contentViewController;
};

// The named layout resources: the controller class registered for a name
// and the window or view geometry its resource file gives. Registrations are
// code, so they outlive test resets.
class LayoutRegistry {
public:
    using ViewControllerFactory = std::function<std::shared_ptr<ViewController>()>;
    using WindowControllerFactory = std::function<std::shared_ptr<WindowController>()>;

    static LayoutRegistry& shared();

    void registerViewController(const std::string& name, ViewControllerFactory factory);
    void registerWindowController(const std::string& name, WindowControllerFactory factory);
    bool hasViewController(const std::string& name) const { return m_viewControllers.count(name) > 0; }
    bool hasWindowController(const std::string& name) const { return m_windowControllers.count(name) > 0; }

    // Null (with a log line) when nothing is registered under the name.
    std::shared_ptr<ViewController> makeViewController(const std::string& name) const;
    std::shared_ptr<WindowController> makeWindowController(const std::string& name) const;
    // The window a layout resource describes (a plain titled window for a
    // missing or unreadable resource).
    std::shared_ptr<Window> makeWindow(const std::string& name) const;

    // The resource's contents; nothing when it is missing or unreadable.
    std::optional<LayoutDescription> description(const std::string& name) const;

private:
    LayoutRegistry() = default;
    std::map<std::string, ViewControllerFactory> m_viewControllers;
    std::map<std::string, WindowControllerFactory> m_windowControllers;
};

} // namespace platform
