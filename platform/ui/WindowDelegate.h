#pragma once

namespace platform {

class Window;

// What a window tells its delegate. Every operation is optional.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    // Asked by performClose() and the close button; false keeps the window.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) { }
    virtual void windowDidResize(Window&) { }
    virtual void windowDidMove(Window&) { }
    virtual void windowWillEnterFullScreen(Window&) { }
    virtual void windowDidEnterFullScreen(Window&) { }
    virtual void windowWillExitFullScreen(Window&) { }
    virtual void windowDidExitFullScreen(Window&) { }
    virtual void windowDidBecomeKey(Window&) { }
    virtual void windowDidResignKey(Window&) { }
    virtual void windowDidBecomeMain(Window&) { }
    virtual void windowDidResignMain(Window&) { }
};

} // namespace platform
