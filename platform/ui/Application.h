#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"
#include "platform/ui/ScreenPixels.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HeadlessWindowSystem;
class Window;
class WindowSystem;

// The one application object: its windows in order, which of them is key and
// main, activation, the delegate, open-address requests, the event queue with
// its dispatch, and global mouse monitors.
class Application {
public:
    static Application& shared();

    // --- back end (headless unless the program's entry installs another)
    void setWindowSystem(std::shared_ptr<WindowSystem> system);
    WindowSystem& windowSystem() { return *m_system; }
    // The headless back end, or null when another one is installed.
    HeadlessWindowSystem* headless() const;

    // --- delegate
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }

    // --- life
    // Tells the delegate that launching will and did finish, and activates.
    void finishLaunching();
    bool hasFinishedLaunching() const { return m_launched; }
    // Finishes launching if needed and runs the main loop until terminate().
    int run();
    // Tells the delegate, then ends the process through the back end.
    void terminate(int exitCode = 0);
    // The desktop asks the program to open links.
    void openURLs(const std::vector<std::string>& urls);

    // --- activation; without activation there is no key or main window
    void activate(bool ignoringOtherApps = false);
    void deactivate();
    bool isActive() const { return m_active; }

    // --- windows
    // Every live window in the order it was made, hidden ones included.
    std::vector<std::shared_ptr<Window>> windows() const;
    // The visible windows from front to back (level first, then order).
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    std::shared_ptr<Window> keyWindow() const;
    std::shared_ptr<Window> mainWindow() const;
    std::shared_ptr<Window> windowWithNumber(int windowNumber) const;
    // The number of the frontmost window that a click at `screenPoint` would
    // reach, looking only below `belowWindowNumber` when it is not 0; 0 for none.
    int windowNumberAtPoint(Point screenPoint, int belowWindowNumber = 0) const;
    // The window list's name of a window: its title, also when hidden.
    std::optional<std::string> windowTitleForNumber(int windowNumber) const;

    // --- screen capture
    // What the display numbered `displayId` shows in `region`: a rectangle
    // in points measured from the display's bottom-left corner (y up, as
    // window frames are), cut to the display. The picture has the screen's
    // backing scale in pixels per point. Nothing for an unknown display, a
    // region off the display, or a display that cannot be read.
    std::optional<ScreenPixels> captureScreenRegion(std::uint32_t displayId, Rect region);

    // --- actions
    // Runs `action` with `sender`; false when there is no action.
    bool sendAction(const Action& action, Object& sender);

    // --- events
    // Hands one event to its window (or, without a window, to the window
    // under the pointer) and keeps tracking areas and monitors informed.
    void sendEvent(const Event& event);
    // Queues an event for dispatch or for a tracking loop.
    void postEvent(const Event& event, bool atStart = false);
    // Sends every queued event in order (events queued with a later time
    // first move a manual clock to that time).
    void dispatchQueuedEvents();
    // The next queued event that matches `mask`, waiting up to
    // `timeoutSeconds` (negative: without limit) in `mode`. Tracking loops use it.
    std::optional<Event> nextEvent(
        EventMask mask, double timeoutSeconds = -1, RunLoopMode mode = RunLoopMode::EventTracking, bool dequeue = true);
    Point mouseLocation() const;

    // --- global mouse monitors: events that the window system delivers to other programs
    using MonitorToken = std::uint64_t;
    MonitorToken addGlobalMonitor(EventMask mask, std::function<void(const Event&)> handler);
    void removeMonitor(MonitorToken token);
    // Called by the back end (or a test) for an event aimed at another program.
    void deliverGlobalEvent(const Event& event);

    // --- used by Window
    void windowCreated(const std::shared_ptr<Window>& window);
    void windowOrderedIn(Window& window, int ordering, Window* relativeTo);
    void windowOrderedOut(Window& window);
    void windowClosed(Window& window);
    void windowBecameKey(Window* window);
    void windowBecameMain(Window* window);
    int nextWindowNumber() { return ++m_lastWindowNumber; }

    void resetForTesting();

private:
    Application();
    void updateTracking(const Event& event, const std::shared_ptr<Window>& underPointer);
    std::shared_ptr<Window> windowUnderPoint(Point screenPoint) const;
    void advanceClockTo(double timestamp, RunLoopMode mode);

    std::shared_ptr<WindowSystem> m_system;
    std::weak_ptr<ApplicationDelegate> m_delegate;
    bool m_launched { false };
    bool m_active { false };
    bool m_running { false };
    int m_exitCode { 0 };

    std::vector<std::weak_ptr<Window>> m_windows;
    // Windows on screen are kept alive by the application, as a window server would.
    std::vector<std::shared_ptr<Window>> m_visible;
    std::weak_ptr<Window> m_key;
    std::weak_ptr<Window> m_main;
    int m_lastWindowNumber { 0 };

    std::deque<Event> m_queue;
    std::weak_ptr<Window> m_mouseDownWindow;
    // The other program's window that windowNumberAtPoint() answered last.
    mutable std::map<int, std::string> m_foreignTitles;
    std::weak_ptr<Window> m_rightDownWindow;
    struct Monitor {
        EventMask mask;
        std::function<void(const Event&)> handler;
    };
    std::map<MonitorToken, Monitor> m_monitors;
    MonitorToken m_nextMonitor { 1 };
};

} // namespace platform
