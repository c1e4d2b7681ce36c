#pragma once

// Xlib defines macros (None, Status, Bool, KeyPress ...) that clash with names
// of the interface layer; every file includes the layer's headers first and
// the X headers last, as this one does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

// The atoms the back end speaks: window-manager hints, the clipboard, and
// the extended window-manager states.
struct Atoms {
    Atom wmProtocols { 0 };
    Atom wmDeleteWindow { 0 };
    Atom wmTakeFocus { 0 };
    Atom wmState { 0 };
    Atom wmName { 0 };
    Atom netWmName { 0 };
    Atom utf8String { 0 };
    Atom netWmState { 0 };
    Atom netWmStateAbove { 0 };
    Atom netWmStateFullscreen { 0 };
    Atom netWmStateMaximizedVert { 0 };
    Atom netWmStateMaximizedHorz { 0 };
    Atom netWmWindowType { 0 };
    Atom netWmWindowTypeNormal { 0 };
    Atom netWmPid { 0 };
    Atom netActiveWindow { 0 };
    Atom netSupportingWmCheck { 0 };
    Atom motifWmHints { 0 };
    Atom clipboard { 0 };
    Atom targets { 0 };
    Atom text { 0 };
    Atom incr { 0 };
    Atom pasteTarget { 0 };
};

// One connection to the X server: the display, its default screen and root
// window, the atoms, the visuals windows are made with, and small property
// helpers. Errors the server reports are logged instead of ending the
// process (Xlib's default).
class X11Connection {
public:
    // Null (with a log line) when the display cannot be opened.
    static std::unique_ptr<X11Connection> open(const std::string& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    ::Display* display() const { return m_display; }
    int screenNumber() const { return m_screen; }
    ::Window root() const { return m_root; }
    int fileDescriptor() const;
    const Atoms& atoms() const { return m_atoms; }

    // --- visuals
    Visual* defaultVisual() const;
    int defaultDepth() const;
    // A 32-bit TrueColor visual with an alpha channel, when the server offers one.
    const XVisualInfo* argbVisual() const { return m_argb ? &*m_argb : nullptr; }

    // --- what runs beside the program
    // Whether a window manager that follows the extended hints is running.
    bool hasWindowManager() const;
    // Whether a compositing manager owns the screen's compositing selection.
    bool hasCompositor() const;
    // Whether windows can be given an input region of their own (XFixes 2).
    bool hasInputShapes() const { return m_inputShapes; }

    // --- properties
    void setUtf8Property(::Window window, Atom property, const std::string& value) const;
    std::optional<std::string> textProperty(::Window window, Atom property) const;
    std::vector<Atom> atomListProperty(::Window window, Atom property) const;
    std::vector<unsigned long> cardinalListProperty(::Window window, Atom property, Atom type) const;
    void setAtomListProperty(::Window window, Atom property, const std::vector<Atom>& atoms) const;

    // --- time and errors
    // The server time of the newest event seen; requests that need a time
    // (selection ownership, focus) use it.
    Time lastEventTime() const { return m_lastEventTime; }
    void noteEventTime(Time time)
    {
        if (time != CurrentTime)
            m_lastEventTime = time;
    }
    // Counts the errors the server reported on this connection so far.
    unsigned long errorCount() const;

private:
    explicit X11Connection(::Display* display);
    void internAtoms();
    void findArgbVisual();

    ::Display* m_display { nullptr };
    int m_screen { 0 };
    ::Window m_root { 0 };
    Atoms m_atoms;
    std::optional<XVisualInfo> m_argb;
    bool m_inputShapes { false };
    Time m_lastEventTime { CurrentTime };
};

} // namespace platform::x11
