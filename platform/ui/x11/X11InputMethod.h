#pragma once

#include "platform/ui/x11/X11Connection.h"

#include <map>

namespace platform::x11 {

// The input method: one context per window, through which key presses
// become text (composed characters, other scripts through a running input
// method server). Without a server it falls back to the library's own
// composing; without even that, key presses are read without it.
//
// Opening reads the locale's composing tables, which takes a while: the
// window system opens it once the first window is on screen, or earlier
// when a key arrives first.
class X11InputMethod {
public:
    explicit X11InputMethod(::Display* display);
    ~X11InputMethod();
    X11InputMethod(const X11InputMethod&) = delete;
    X11InputMethod& operator=(const X11InputMethod&) = delete;

    // Opens the input method, once; later calls do nothing.
    void open();
    bool wasOpened() const { return m_opened; }
    bool isAvailable() const { return m_method != nullptr; }
    // The context of `window`, made on first use; null without an input method.
    XIC contextFor(::Window window);
    // The events the context of `window` needs to see beyond the usual ones.
    long extraEventMask(::Window window);
    void forget(::Window window);
    void focusIn(::Window window);
    void focusOut(::Window window);

private:
    static void methodDestroyed(XIM method, XPointer clientData, XPointer callData);
    bool openWith(const char* modifiers);

    ::Display* m_display;
    XIM m_method { nullptr };
    XIMStyle m_style { 0 };
    std::map<::Window, XIC> m_contexts;
    bool m_opened { false };
};

} // namespace platform::x11
