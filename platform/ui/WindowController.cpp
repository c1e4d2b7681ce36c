/*
 * Loads a controller's window lazily. window() runs windowWillLoad, loadWindow and windowDidLoad
 * once while no window is set, and falls back to an 800 by 600 window when loadWindow leaves none.
 * setWindow links the window back to the controller. setContentViewController and showWindow go
 * through window(), so they load it first; contentViewController() and close() only use a window
 * that is already loaded.
 */
#include "platform/ui/WindowController.h"

#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

WindowController::WindowController(std::shared_ptr<Window> window)
    : m_window(std::move(window))
{
}

std::shared_ptr<WindowController> WindowController::fromLayout(const std::string& name)
{
    return LayoutRegistry::shared().makeWindowController(name);
}

std::shared_ptr<Window> WindowController::window()
{
    // m_loading stops re-entry: a hook that calls window() during loading gets the current window,
    // possibly null, instead of starting a second load.
    if (!m_window && !m_loading) {
        m_loading = true;
        windowWillLoad();
        loadWindow();
        if (!m_window)
            setWindow(create<Window>(Rect { 0, 0, 800, 600 }));
        m_loading = false;
        windowDidLoad();
    }
    return m_window;
}

void WindowController::setWindow(std::shared_ptr<Window> window)
{
    m_window = std::move(window);
    // The window keeps the controller only as a weak_ptr, so a controller owning its window makes
    // no ownership cycle.
    if (m_window)
        m_window->setWindowController(weakAs<WindowController>());
}

void WindowController::loadWindow()
{
    // An empty layout name leaves m_window unset, which makes window() fall back to its plain
    // window.
    if (!m_layoutName.empty())
        setWindow(LayoutRegistry::shared().makeWindow(m_layoutName));
}

std::shared_ptr<ViewController> WindowController::contentViewController() const
{
    return m_window ? m_window->contentViewController() : nullptr;
}

void WindowController::setContentViewController(std::shared_ptr<ViewController> controller)
{
    if (auto host = window())
        host->setContentViewController(std::move(controller));
}

void WindowController::showWindow()
{
    if (auto host = window())
        host->makeKeyAndOrderFront();
}

void WindowController::close()
{
    if (m_window)
        m_window->close();
}

} // namespace platform
