/*
 * Holds the process-wide application: its window system back end, launch and activation state, the
 * registry of windows and their front-to-back order, and the key and main windows. Windows report
 * their lifecycle through windowCreated, windowOrderedIn, windowOrderedOut and windowClosed, and
 * these calls keep the visible order and the key and main handoff current. sendEvent routes
 * keyboard events to the key window and mouse events to the window under the pointer, or to the
 * window that took the press. It also updates the tracking areas on every visible window. A queue
 * of posted events, read by nextEvent or dispatchQueuedEvents, moves a manual run loop clock
 * forward to each event's timestamp.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ProcessState.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

// Allocated once and never deleted. The reset hook lets ProcessState return the singleton to its
// first state.
Application& Application::shared()
{
    // Never destroyed: windows may still call in while the process exits.
    static Application* application = [] {
        auto* made = new Application;
        ProcessState::registerReset("application", [] { Application::shared().resetForTesting(); });
        return made;
    }();
    return *application;
}

Application::Application()
    : m_system(std::make_shared<HeadlessWindowSystem>())
{
}

// Drops every window reference and all queued events, monitors and flags. It also puts back a
// fresh headless back end, as the constructor does.
void Application::resetForTesting()
{
    m_queue.clear();
    m_monitors.clear();
    m_visible.clear();
    m_windows.clear();
    m_key.reset();
    m_main.reset();
    m_mouseDownWindow.reset();
    m_rightDownWindow.reset();
    m_delegate.reset();
    m_launched = false;
    m_active = false;
    m_running = false;
    m_exitCode = 0;
    m_lastWindowNumber = 0;
    m_system = std::make_shared<HeadlessWindowSystem>();
}

// === Back end

void Application::setWindowSystem(std::shared_ptr<WindowSystem> system)
{
    // A null system falls back to headless, so m_system is never null.
    m_system = system ? std::move(system) : std::make_shared<HeadlessWindowSystem>();
}

// Null when the back end is not the headless one.
HeadlessWindowSystem* Application::headless() const { return dynamic_cast<HeadlessWindowSystem*>(m_system.get()); }

// === Life

void Application::finishLaunching()
{
    // Only the first call does anything. The delegate hears "will" before activation and "did"
    // after it.
    if (m_launched)
        return;
    if (auto observer = delegate())
        observer->applicationWillFinishLaunching();
    m_launched = true;
    activate(true);
    if (auto observer = delegate())
        observer->applicationDidFinishLaunching();
}

int Application::run()
{
    finishLaunching();
    m_running = true;
    RunLoop::main().run();
    m_running = false;
    return m_exitCode;
}

void Application::terminate(int exitCode)
{
    if (auto observer = delegate())
        observer->applicationWillTerminate();
    // The exit code is stored before the back end is told, and run() returns it once the loop
    // stops. When the loop is not running, nothing is stopped.
    m_exitCode = exitCode;
    m_system->terminate(exitCode);
    if (m_running)
        RunLoop::main().stop();
}

void Application::openURLs(const std::vector<std::string>& urls)
{
    if (auto observer = delegate())
        observer->applicationOpenURLs(urls);
}

// === Activation

namespace {

void tellKey(Window& window, bool became)
{
    if (auto observer = window.delegate())
        became ? observer->windowDidBecomeKey(window) : observer->windowDidResignKey(window);
    NotificationCenter::defaultCenter().post(
        became ? Window::DidBecomeKeyNotification : Window::DidResignKeyNotification, &window);
}

void tellMain(Window& window, bool became)
{
    if (auto observer = window.delegate())
        became ? observer->windowDidBecomeMain(window) : observer->windowDidResignMain(window);
    NotificationCenter::defaultCenter().post(
        became ? Window::DidBecomeMainNotification : Window::DidResignMainNotification, &window);
}

} // namespace

void Application::activate(bool)
{
    // The argument is ignored. Activation happens once until the next deactivate.
    if (m_active)
        return;
    m_active = true;
    if (auto observer = delegate())
        observer->applicationDidBecomeActive();
    // keyWindow() and mainWindow() return null while inactive, so the windows recorded during that
    // time hear that they became key or main only now.
    if (auto key = keyWindow())
        tellKey(*key, true);
    if (auto main = mainWindow())
        tellMain(*main, true);
}

void Application::deactivate()
{
    if (!m_active)
        return;
    // Read before m_active is cleared, because the getters return null once the application is
    // inactive.
    auto key = keyWindow();
    auto main = mainWindow();
    m_active = false;
    if (key)
        tellKey(*key, false);
    if (main)
        tellMain(*main, false);
    if (auto observer = delegate())
        observer->applicationDidResignActive();
}

// === Windows

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> live;
    for (const auto& weak : m_windows)
        if (auto window = weak.lock())
            live.push_back(window);
    return live;
}

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const
{
    // A child stands at least at its parent's level.
    auto effectiveLevel = [](const Window& window) {
        int level = window.level();
        for (auto parent = window.parentWindow(); parent; parent = parent->parentWindow())
            level = std::max(level, parent->level());
        if (auto parent = window.sheetParent())
            level = std::max(level, parent->level());
        return level;
    };
    // m_visible runs from back to front. A stable sort by level followed by a reverse gives a list
    // with the frontmost window first, and within one level the order of ordering-in is kept.
    std::vector<std::shared_ptr<Window>> ordered = m_visible;
    std::stable_sort(ordered.begin(), ordered.end(),
        [&](const auto& a, const auto& b) { return effectiveLevel(*a) < effectiveLevel(*b); });
    std::reverse(ordered.begin(), ordered.end());
    return ordered;
}

std::shared_ptr<Window> Application::keyWindow() const
{
    auto key = m_key.lock();
    // Null while inactive or while the recorded window is hidden, even though m_key still holds
    // it.
    return (m_active && key && key->isVisible()) ? key : nullptr;
}

std::shared_ptr<Window> Application::mainWindow() const
{
    auto main = m_main.lock();
    return (m_active && main && main->isVisible()) ? main : nullptr;
}

std::shared_ptr<Window> Application::windowWithNumber(int windowNumber) const
{
    for (const auto& window : windows())
        if (window->windowNumber() == windowNumber)
            return window;
    return nullptr;
}

std::shared_ptr<Window> Application::windowUnderPoint(Point screenPoint) const
{
    // The first hit from the front wins, but only where the window accepts the mouse at that
    // point.
    for (const auto& window : orderedWindows())
        if (window->frame().contains(screenPoint) && window->acceptsMouseAt(window->convertPointFromScreen(screenPoint)))
            return window;
    return nullptr;
}

int Application::windowNumberAtPoint(Point screenPoint, int belowWindowNumber) const
{
    // The display's own stacking is used only for a search from the top. A search below a given
    // window walks this program's list.
    if (belowWindowNumber == 0 && m_system->knowsStacking()) {
        // The display knows what lies in front, another program's window too.
        auto shown = m_system->displayedWindowAt(screenPoint);
        if (!shown)
            return 0;
        if (shown->own)
            return shown->own->windowNumber();
        // Another program's window: numbered apart from this program's (which are positive).
        int number = -static_cast<int>(shown->foreignId & 0x7FFFFFFF);
        // Only the latest foreign window's title is kept, replacing any earlier one.
        m_foreignTitles = { { number, shown->title } };
        return number;
    }
    // Skips every window down to and including the one numbered belowWindowNumber, then looks for
    // a hit among the windows behind it.
    bool searching = belowWindowNumber == 0;
    for (const auto& window : orderedWindows()) {
        if (!searching) {
            searching = window->windowNumber() == belowWindowNumber;
            continue;
        }
        if (window->frame().contains(screenPoint) && window->acceptsMouseAt(window->convertPointFromScreen(screenPoint)))
            return window->windowNumber();
    }
    return 0;
}

std::optional<std::string> Application::windowTitleForNumber(int windowNumber) const
{
    // Negative numbers are looked up among foreign titles first. Any other number must name a
    // visible window of this program.
    if (auto foreign = m_foreignTitles.find(windowNumber); windowNumber < 0 && foreign != m_foreignTitles.end())
        return foreign->second;
    auto window = windowWithNumber(windowNumber);
    if (!window || !window->isVisible())
        return std::nullopt;
    return window->title();
}

std::optional<ScreenPixels> Application::captureScreenRegion(std::uint32_t displayId, Rect region)
{
    for (const auto& screen : m_system->screens()) {
        if (screen->displayNumber() != displayId)
            continue;
        const Rect& display = screen->frame();
        // The region is measured from the display's origin and clipped to the display. For a
        // display at (1440,0) that is 1280 by 800, the region (1200,700,200,200) becomes
        // (2640,700,80,100).
        Rect wanted { display.x() + region.x(), display.y() + region.y(), region.width(), region.height() };
        Rect shown = wanted.intersection(display);
        // Less than one point left in either direction, or no display with that id, gives nothing.
        if (shown.width() < 1 || shown.height() < 1)
            return std::nullopt;
        return m_system->captureScreenRect(shown, screen->backingScaleFactor());
    }
    return std::nullopt;
}

void Application::windowCreated(const std::shared_ptr<Window>& window)
{
    // Registering the same window twice is a no-op. Expired entries are pruned on each new
    // registration.
    for (const auto& weak : m_windows)
        if (weak.lock() == window)
            return;
    std::erase_if(m_windows, [](const auto& weak) { return weak.expired(); });
    m_windows.push_back(window);
}

void Application::windowOrderedIn(Window& window, int ordering, Window* relativeTo)
{
    auto self = window.sharedAs<Window>();
    if (!self)
        return;
    windowCreated(self);
    // Removed first, so ordering in a window that is already visible moves it and never duplicates
    // it.
    std::erase(m_visible, self);
    auto anchor = relativeTo ? std::find_if(m_visible.begin(), m_visible.end(),
                                   [relativeTo](const auto& w) { return w.get() == relativeTo; })
                             : m_visible.end();
    // A negative ordering goes behind the anchor, any other in front of it, because the end of the
    // list is the front. An anchor that is not visible counts as none.
    if (anchor != m_visible.end())
        m_visible.insert(ordering < 0 ? anchor : anchor + 1, self);
    else if (ordering < 0)
        m_visible.insert(m_visible.begin(), self);
    else
        m_visible.push_back(self);
}

void Application::windowOrderedOut(Window& window)
{
    // Keep the window alive until this is done: the list may hold its last reference.
    auto self = window.sharedAs<Window>();
    std::erase_if(m_visible, [&window](const auto& w) { return w.get() == &window; });
    bool wasKey = m_key.lock().get() == &window;
    bool wasMain = m_main.lock().get() == &window;
    // Hiding a window that is neither key nor main changes nothing else.
    if (!wasKey && !wasMain)
        return;
    // The frontmost window that can take over does.
    std::shared_ptr<Window> nextKey, nextMain;
    for (const auto& candidate : orderedWindows()) {
        if (!nextKey && candidate->canBecomeKeyWindow())
            nextKey = candidate;
        if (!nextMain && candidate->canBecomeMainWindow())
            nextMain = candidate;
    }
    // m_key is cleared before the handoff, so windowBecameKey finds no old window and does not
    // tell this window a second time. The resign is told only while active, as windowBecameKey
    // does.
    if (wasKey) {
        m_key.reset();
        if (m_active)
            tellKey(window, false);
        if (nextKey)
            windowBecameKey(nextKey.get());
    }
    if (wasMain) {
        m_main.reset();
        if (m_active)
            tellMain(window, false);
        if (nextMain)
            windowBecameMain(nextMain.get());
    }
}

void Application::windowClosed(Window& window)
{
    // Forgets the window and any expired entries. The visible list is left to windowOrderedOut.
    std::erase_if(m_windows, [&window](const auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == &window;
    });
}

void Application::windowBecameKey(Window* window)
{
    auto old = m_key.lock();
    if (old.get() == window)
        return;
    // Recorded even while inactive. activate() announces it later.
    m_key = window ? window->weakAs<Window>() : std::weak_ptr<Window> {};
    if (!m_active)
        return;
    // A hidden old window is not told that it resigned.
    if (old && old->isVisible())
        tellKey(*old, false);
    if (window)
        tellKey(*window, true);
}

void Application::windowBecameMain(Window* window)
{
    auto old = m_main.lock();
    if (old.get() == window)
        return;
    m_main = window ? window->weakAs<Window>() : std::weak_ptr<Window> {};
    if (!m_active)
        return;
    if (old && old->isVisible())
        tellMain(*old, false);
    if (window)
        tellMain(*window, true);
}

// === Actions

bool Application::sendAction(const Action& action, Object& sender)
{
    // An empty action reports false, so the caller knows nothing handled it.
    if (!action)
        return false;
    action(sender);
    return true;
}

// === Events

Point Application::mouseLocation() const { return m_system->mouseLocation(); }

void Application::sendEvent(const Event& incoming)
{
    if (!incoming.isMouseEvent()) {
        // Keyboard and other non-mouse events go to their own window or else to the key window.
        // With neither, they are dropped.
        auto target = incoming.window();
        if (!target)
            target = keyWindow();
        if (!target)
            return;
        Event event = incoming;
        event.setWindow(target);
        target->sendEvent(event);
        return;
    }
    Point screen = incoming.window() ? incoming.window()->convertPointToScreen(incoming.locationInWindow())
                                     : incoming.locationInWindow();
    m_system->pointerMoved(screen);
    // A MouseExited with no window becomes a move with no window under the pointer, so every
    // tracking area hears that the pointer left.
    if (incoming.type() == EventType::MouseExited && !incoming.window()) {
        // The pointer left this program's windows for another program's,
        // which may lie over them: every area hears that it left.
        Event moved = Event::mouse(EventType::MouseMoved, screen, nullptr, 0);
        moved.setModifierFlags(incoming.modifierFlags());
        updateTracking(moved, nullptr);
        return;
    }
    auto under = windowUnderPoint(screen);
    std::shared_ptr<Window> target;
    switch (incoming.type()) {
    case EventType::LeftMouseDown:
        // A press goes to its own window if it has one, or else to the window under the pointer.
        // That window is remembered for the drag and release.
        target = incoming.window() ? incoming.window() : under;
        m_mouseDownWindow = target;
        break;
    case EventType::RightMouseDown:
        target = incoming.window() ? incoming.window() : under;
        m_rightDownWindow = target;
        break;
    case EventType::LeftMouseDragged:
    case EventType::LeftMouseUp:
        // The window that took the press keeps the drag, wherever it goes.
        target = m_mouseDownWindow.lock();
        if (incoming.type() == EventType::LeftMouseUp)
            m_mouseDownWindow.reset();
        break;
    case EventType::RightMouseDragged:
    case EventType::RightMouseUp:
        target = m_rightDownWindow.lock();
        if (incoming.type() == EventType::RightMouseUp)
            m_rightDownWindow.reset();
        break;
    default:
        target = under;
        break;
    }
    // The location is rewritten relative to the target's window. With no target it stays in screen
    // coordinates.
    Event event = incoming;
    if (target) {
        event.setWindow(target);
        event.setLocationInWindow(target->convertPointFromScreen(screen));
    } else {
        event.setWindow(nullptr);
        event.setLocationInWindow(screen);
    }
    // Tracking follows the window actually under the pointer, not the window that holds a drag.
    if (event.type() == EventType::MouseMoved || event.type() == EventType::LeftMouseDragged
        || event.type() == EventType::RightMouseDragged)
        updateTracking(event, under);
    if (target)
        target->sendEvent(event);
}

void Application::updateTracking(const Event& event, const std::shared_ptr<Window>& underPointer)
{
    Point screen = event.locationInScreen();
    // Every visible window, frontmost first, gets the event in its own coordinates. Only the
    // window under the pointer is told that it is the one under it.
    for (const auto& window : orderedWindows()) {
        Event local = event;
        local.setWindow(window);
        local.setLocationInWindow(window->convertPointFromScreen(screen));
        window->updateTrackingAreas(local, window == underPointer);
    }
}

void Application::postEvent(const Event& event, bool atStart)
{
    // atStart puts the event ahead of everything already queued.
    if (atStart)
        m_queue.push_front(event);
    else
        m_queue.push_back(event);
}

void Application::advanceClockTo(double timestamp, RunLoopMode mode)
{
    auto& loop = RunLoop::main();
    // The clock only moves forward, and only when the run loop uses a manual clock. An event that
    // is older than now leaves the clock where it is.
    if (loop.usesManualClock() && timestamp > loop.now())
        loop.advance(timestamp - loop.now(), mode);
}

void Application::dispatchQueuedEvents()
{
    while (!m_queue.empty()) {
        // The event is popped before it is sent, so events that sendEvent posts are handled in the
        // same loop.
        Event event = m_queue.front();
        m_queue.pop_front();
        advanceClockTo(event.timestamp(), RunLoopMode::Default);
        sendEvent(event);
    }
}

std::optional<Event> Application::nextEvent(EventMask mask, double timeoutSeconds, RunLoopMode mode, bool dequeue)
{
    while (true) {
        // Takes the first event that matches the mask and leaves the others queued in order.
        // Without dequeue, the event stays for a later call.
        auto it = std::find_if(m_queue.begin(), m_queue.end(), [mask](const Event& e) { return e.matches(mask); });
        if (it != m_queue.end()) {
            Event event = *it;
            if (dequeue)
                m_queue.erase(it);
            advanceClockTo(event.timestamp(), mode);
            return event;
        }
        // Nothing is returned when the back end stops waiting, on time-out for example. Otherwise
        // the queue is searched again.
        if (!m_system->waitForEvents(mode, timeoutSeconds))
            return std::nullopt;
    }
}

// === Global monitors

Application::MonitorToken Application::addGlobalMonitor(EventMask mask, std::function<void(const Event&)> handler)
{
    // Tokens count up from m_nextMonitor, so a token that has been removed is not handed out
    // again.
    MonitorToken token = m_nextMonitor++;
    m_monitors[token] = { mask, std::move(handler) };
    return token;
}

void Application::removeMonitor(MonitorToken token) { m_monitors.erase(token); }

void Application::deliverGlobalEvent(const Event& event)
{
    if (event.isMouseEvent())
        m_system->pointerMoved(event.locationInScreen());
    // The handlers run over a copy, so a handler may add or remove monitors while the event is
    // being delivered.
    auto monitors = m_monitors;
    for (auto& [token, monitor] : monitors)
        if (event.matches(monitor.mask) && monitor.handler)
            monitor.handler(event);
}

} // namespace platform
