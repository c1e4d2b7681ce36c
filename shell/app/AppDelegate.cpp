/*
 * The application delegate wires launch and mouse handling. At launch it installs a single global
 * mouse monitor. The monitor maps each event to the window under the pointer and, when that window
 * carries the localized room title, restarts the one-to-one video area's control-bar countdown.
 * Opened links are logged in redacted form. If the app has no main window it comes forward. The
 * first link is then checked, and the whole list goes to whichever content controller implements
 * LessonLinkHandler.
 */
#include "shell/app/AppDelegate.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/app/LessonLink.h"
#include "shell/app/LessonLinkHandler.h"
#include "shell/app/OneToOneVideoArea.h"

using platform::Application;

namespace {

// Builds "(a, b)" from the links, each passed through LessonLink::forLog so lesson codes never
// reach the log.
std::string linksForLog(const std::vector<std::string>& urls)
{
    std::string text = "(";
    for (std::size_t i = 0; i < urls.size(); ++i)
        text += (i ? ", " : "") + LessonLink::forLog(urls[i]);
    return text + ")";
}

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared()
{
    // The cast gives null when the application's delegate is some other class.
    return std::dynamic_pointer_cast<AppDelegate>(Application::shared().delegate());
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The guard keeps a second launch notification from stacking a second monitor.
    if (m_monitorInstalled)
        return;
    m_monitorInstalled = true;
    constexpr platform::EventMask mask
        = platform::EventMasks::LeftMouseDown | platform::EventMasks::RightMouseDown | platform::EventMasks::MouseMoved;
    // A weak capture lets the monitor skip its work once the delegate is gone, rather than keeping
    // the delegate alive.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    Application::shared().addGlobalMonitor(mask, [weakSelf](const platform::Event& event) {
        if (auto self = weakSelf.lock())
            self->handleGlobalMouseEvent(event);
    });
}

platform::Point AppDelegate::screenPointFromGlobalDisplay(platform::Point global)
{
    auto screens = platform::Screen::screens();
    // The y axis is flipped about the first screen's top. With that top at 900, a global y of 100
    // becomes 800. With no screens, the height used is 0.
    double height = screens.empty() ? 0 : screens.front()->frame().maxY();
    return { global.x, height - global.y };
}

void AppDelegate::handleGlobalMouseEvent(const platform::Event& event)
{
    // The window list is asked in the layer's own screen coordinates, so the
    // desktop-style location (top-left origin) is converted first.
    auto point = screenPointFromGlobalDisplay(event.globalDisplayLocation());
    auto& application = Application::shared();
    int number = application.windowNumberAtPoint(point, 0);
    auto name = application.windowTitleForNumber(number);
    // Events over any window without exactly this localized title, or over no titled window, are
    // ignored.
    if (!name || *name != platform::localized("WINDOW_TITLE_QUORIVALE"))
        return;
    // This is null unless a one-to-one room has registered its video area.
    if (m_zrVideoView)
        m_zrVideoView->resetTimerCount();
}

void AppDelegate::applicationOpenURLs(const std::vector<std::string>& urls)
{
    platform::Log::write("APP-URL:" + linksForLog(urls));
    auto& application = Application::shared();
    auto loginWindow = window();
    // The app is brought forward, with the login window shown, only when it has no main window.
    if (!application.mainWindow()) {
        application.activate(false);
        if (loginWindow)
            loginWindow->makeKeyAndOrderFront();
    }
    if (urls.empty())
        return;
    // Only the first link is checked, but the handler receives the whole list.
    if (!LessonLink::isLessonLink(urls.front())) {
        platform::Log::write("APP-URL: not a lesson link; ignored");
        return;
    }
    // The login window's controller is preferred, and the main window's controller is the
    // fallback.
    std::shared_ptr<platform::ViewController> controller = loginWindow ? loginWindow->contentViewController() : nullptr;
    if (!controller)
        if (auto main = application.mainWindow())
            controller = main->contentViewController();
    // A controller that is not a LessonLinkHandler drops the links without any log line.
    if (auto handler = std::dynamic_pointer_cast<LessonLinkHandler>(controller))
        handler->handleUrls(urls);
}
