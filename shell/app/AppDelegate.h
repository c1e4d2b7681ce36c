#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/ApplicationDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Event;
class View;
class Window;
} // namespace platform

class OneToOneVideoArea;
class YBVideoView;

// The application's delegate: it hands launch links to the login window's
// controller, keeps the one-to-one room's control bar up while the pointer
// moves over the program's windows, and is where the login window and the
// open room's video area are held for whoever needs them.
class AppDelegate : public platform::ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    // The shared application's delegate, when it is this class.
    static std::shared_ptr<AppDelegate> shared();

    // --- what the delegate holds
    // The main window of the main interface resource: the login window.
    std::shared_ptr<platform::Window> window() const { return m_window.lock(); }
    void setWindow(std::weak_ptr<platform::Window> window) { m_window = std::move(window); }
    // The login window, set by its controller when it shows; the rooms bring it back through it.
    const std::shared_ptr<platform::Window>& rootUserWindow() const { return m_rootUserWindow; }
    void setRootUserWindow(std::shared_ptr<platform::Window> window) { m_rootUserWindow = std::move(window); }
    // The video area of the open classroom, small-class or one-to-one room.
    const std::shared_ptr<platform::View>& crView() const { return m_crView; }
    void setCrView(std::shared_ptr<platform::View> view) { m_crView = std::move(view); }
    // The small-class room's root view while that room is open.
    const std::shared_ptr<YBVideoView>& ybVideoView() const { return m_ybVideoView; }
    void setYbVideoView(std::shared_ptr<YBVideoView> view) { m_ybVideoView = std::move(view); }
    const std::shared_ptr<OneToOneVideoArea>& zrVideoView() const { return m_zrVideoView; }
    void setZrVideoView(std::shared_ptr<OneToOneVideoArea> view) { m_zrVideoView = std::move(view); }
    const std::shared_ptr<platform::Window>& shareAreaWindow() const { return m_shareAreaWindow; }
    void setShareAreaWindow(std::shared_ptr<platform::Window> window) { m_shareAreaWindow = std::move(window); }

    // --- ApplicationDelegate
    // Installs the global mouse monitor (once; it is never removed).
    void applicationDidFinishLaunching() override;
    void applicationOpenURLs(const std::vector<std::string>& urls) override;
    void applicationWillTerminate() override { }

    // The monitor's work for one event aimed at another program.
    void handleGlobalMouseEvent(const platform::Event& event);

    // A point in global display coordinates (origin at the top left of the
    // first screen, y downwards) in the layer's screen coordinates (origin at
    // its bottom left, y upwards).
    static platform::Point screenPointFromGlobalDisplay(platform::Point global);

private:
    std::weak_ptr<platform::Window> m_window;
    std::shared_ptr<platform::Window> m_rootUserWindow;
    std::shared_ptr<platform::View> m_crView;
    std::shared_ptr<YBVideoView> m_ybVideoView;
    std::shared_ptr<OneToOneVideoArea> m_zrVideoView;
    std::shared_ptr<platform::Window> m_shareAreaWindow;
    bool m_monitorInstalled { false };
};
