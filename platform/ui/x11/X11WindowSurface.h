#pragma once

#include "platform/ui/x11/ScreenLayout.h"

#include <cairo.h>

#include "platform/ui/x11/X11Connection.h"

#include <X11/extensions/XShm.h>

namespace platform::x11 {

// The back buffer of one window: a Cairo image surface the window is drawn
// into, copied to the X window in one request once a frame is complete, and
// again for the parts the server asks to have exposed. On a server that
// shares memory with this program (a local one, with the MIT-SHM
// extension) the buffer lies in a segment the server reads itself, so a
// frame does not travel through the connection.
class X11WindowSurface {
public:
    X11WindowSurface(X11Connection& connection, ::Window window, Visual* visual, int depth);
    ~X11WindowSurface();
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // Makes the buffer `width` by `height` pixels (at least one); its content
    // is undefined after a change of size. False when no buffer could be made.
    bool resize(int width, int height);
    cairo_surface_t* surface() const { return m_surface; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Whether a complete frame has been drawn into the buffer since its size changed.
    bool hasFrame() const { return m_hasFrame; }
    void setHasFrame(bool hasFrame) { m_hasFrame = hasFrame; }
    bool isShared() const { return m_shared.shmaddr != nullptr; }

    // Copies `area` (window pixels) of the buffer to the window.
    void present(const PixelRect& area);
    void presentAll() { present({ 0, 0, m_width, m_height }); }
    // Waits until the server has read what was presented from a shared
    // buffer, so that drawing into it again cannot show half a frame.
    void waitUntilRead();

private:
    bool makeShared(int width, int height);
    bool makePrivate(int width, int height);
    void release();

    X11Connection& m_connection;
    ::Display* m_display;
    ::Window m_window;
    Visual* m_visual;
    int m_depth;
    GC m_gc { nullptr };
    cairo_surface_t* m_surface { nullptr };
    XImage* m_image { nullptr };
    XShmSegmentInfo m_shared {};
    bool m_readPending { false };
    bool m_sharingFailed { false };
    int m_width { 0 };
    int m_height { 0 };
    bool m_hasFrame { false };
};

} // namespace platform::x11
