#pragma once

namespace platform {

class Window;

// What a window tells its delegate. Every operation is optional.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    // Asked by the close button's own action (and so by performClose() and the
    // window manager's close while the button keeps it); false keeps the window.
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
