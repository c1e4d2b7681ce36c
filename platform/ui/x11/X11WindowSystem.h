#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/x11/ScreenLayout.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib's event record, named here so that this header needs no X header.
union _XEvent;

namespace platform::x11 {

class X11Clipboard;
class X11Connection;
class X11Cursors;
class X11DesktopWindows;
class X11EventSource;
class X11GlobalMonitor;
class X11InputMethod;
class X11InputTranslator;
class X11Window;
class X11WindowSurface;

// The window system on an X display: each window of the layer is a
// top-level X window drawn with Cairo, screens come from XRandR, input is
// translated into the layer's events, the clipboard is the CLIPBOARD
// selection, and pointer events aimed at other programs reach the
// application's global monitors.
class X11WindowSystem final : public WindowSystem, public std::enable_shared_from_this<X11WindowSystem> {
public:
    // Null (with a log line) when the display cannot be opened.
    static std::shared_ptr<X11WindowSystem> connect(const std::string& displayName);
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    // Makes this the application's window system and lets the main run
    // loop wait on the display.
    void install();
    std::shared_ptr<RunLoopEventSource> eventSource();

    // --- WindowSystem
    std::vector<std::shared_ptr<Screen>> screens() override;
    void windowDidChange(Window& window, WindowChange change) override;
    Point mouseLocation() override;
    void setCursor(const std::shared_ptr<Cursor>& cursor) override;
    bool waitForEvents(RunLoopMode mode, double timeoutSeconds) override;
    std::optional<std::size_t> trackMenu(Menu& menu, Point screenLocation) override;
    bool openURL(const std::string& url) override;
    std::string pasteboardString() override;
    void setPasteboardString(const std::string& text) override;
    void terminate(int exitCode) override;
    bool knowsStacking() const override { return true; }
    std::optional<DisplayedWindow> displayedWindowAt(Point screenPoint) override;
    // The root window's pixels under the rectangle, every program's windows included.
    std::optional<ScreenPixels> captureScreenRect(const Rect& screenRect, double scale) override;

    // --- the whole desktop
    struct DesktopWindow {
        unsigned long id { 0 };
        std::string title;
        bool ownedByThisProgram { false };
    };
    // The frontmost window of any program at `screenPoint`, with its name.
    std::optional<DesktopWindow> windowAtScreenPoint(Point screenPoint);
    bool hasWindowManager() const { return m_windowManager; }
    // Reads the monitors again (after the display's layout changed).
    void refreshScreens();
    const ScreenLayout& screenLayout() const { return m_layout; }

    // --- used by the event source
    int connectionFileDescriptor() const;
    // Sends what is buffered and answers how many events wait unread.
    int flushAndCountQueuedEvents();
    void processPendingEvents();

    // --- for tests and benchmarks
    X11Connection& connection() { return *m_connection; }
    // Returns once the server has handled every request made so far.
    void waitForServer();
    // The X window showing `window`; 0 while it has none.
    unsigned long nativeWindowId(const Window& window) const;
    // The back buffers of `window`'s X window; null while it has none.
    X11WindowSurface* surfaceOf(const Window& window) const;
    std::uint64_t framesDrawn() const { return m_framesDrawn; }

private:
    explicit X11WindowSystem(std::unique_ptr<X11Connection> connection);
    void start();

    // --- windows
    X11Window* find(const Window& window) const;
    X11Window* find(unsigned long id) const;
    X11Window& ensureWindow(Window& window);
    // Opens the input method and gives the windows made so far their contexts.
    void openInputMethod();
    void destroyWindow(const Window& window);
    void pruneWindows();
    Rect shownFrame(const X11Window& x11, const Window& window) const;
    // The window's minimum size as the X window's, while the window keeps one.
    std::optional<PixelSize> minimumSize(const X11Window& x11, const Window& window) const;
    void sync(X11Window& x11, Window& window);
    void restack();
    void show(X11Window& x11, Window& window);
    bool wantsAlpha(const Window& window) const;
    bool catchesPointer(const Window& window);
    bool isOwnTopLevel(unsigned long id) const;

    // --- drawing
    void draw(X11Window& x11, Window& window);
    void scheduleAnimationFrame(X11Window& x11, Window& window);
    bool compositorRuns();

    // --- events
    void handleEvent(_XEvent& event);
    void handleButton(X11Window& x11, _XEvent& event);
    void handleMotion(X11Window& x11, _XEvent& event);
    // The window a pointer event over `xWindow` (the window's own or its
    // pointer catcher) at `screen` goes to; null lets the application look.
    std::shared_ptr<Window> pointerTarget(const X11Window& x11, Window& window, unsigned long xWindow, Point screen);
    void handleConfigure(X11Window& x11, _XEvent& event);
    void adoptForeignGeometry();
    void handleStateChange(X11Window& x11);
    // The window follows a change of the manager's state that is the user's.
    void followMaximized(X11Window& x11, Window& window, bool maximized);
    void followFullScreen(X11Window& x11, Window& window, bool fullScreen);
    void handleFocus(X11Window& x11, _XEvent& event);
    void handleRawPointer(int kind, int button);
    void deliverGlobal(int kind, int button);
    void checkFocusLeft();
    void deliver(const Event& event);
    void keyWindowChanged(const Window* window);

    std::unique_ptr<X11Connection> m_connection;
    ScreenLayout m_layout;
    bool m_windowManager { false };
    std::unique_ptr<X11InputMethod> m_inputMethod;
    std::unique_ptr<X11Clipboard> m_clipboard;
    std::unique_ptr<X11Cursors> m_cursors;
    std::unique_ptr<X11GlobalMonitor> m_monitor;
    std::unique_ptr<X11DesktopWindows> m_desktop;
    std::unique_ptr<X11InputTranslator> m_translator;
    std::vector<std::unique_ptr<X11Window>> m_windows;
    std::shared_ptr<X11EventSource> m_eventSource;
    std::shared_ptr<Cursor> m_cursor;

    int m_trackingDepth { 0 };
    std::uint64_t m_eventsDelivered { 0 };
    std::uint64_t m_framesDrawn { 0 };
    bool m_rawMotionPending { false };
    bool m_focusCheckPending { false };
    bool m_compositor { false };
    double m_compositorCheckedAt { -1e9 };
    // The pop-up menu's window while a menu is tracked.
    std::weak_ptr<Window> m_menuWindow;
    // The X window that holds the pointer grab of a press, while a button is down.
    unsigned long m_pressWindow { 0 };
};

// The on-screen back end when $DISPLAY names a display that answers; null
// otherwise, and the program stays headless. The program's entry calls
// install() on what it gets.
std::shared_ptr<X11WindowSystem> makeWindowSystemIfDisplayAvailable();

} // namespace platform::x11
