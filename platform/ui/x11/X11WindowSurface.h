#pragma once

#include "platform/ui/x11/ScreenLayout.h"

#include <cairo.h>

#include "platform/ui/x11/X11Connection.h"

#include <X11/extensions/XShm.h>

#include <array>

namespace platform::x11 {

// The back buffers of one window: Cairo image surfaces a frame is drawn
// into, copied to the X window in one request once the frame is complete.
// On a server that shares memory with this program (a local one, with the
// MIT-SHM extension) the buffers lie in segments the server reads itself, so a
// frame does not travel through the connection; there are two of them, used
// in turn, so that the next frame is drawn while the server still copies
// the last. Otherwise one buffer goes through the connection.
class X11WindowSurface {
public:
    X11WindowSurface(X11Connection& connection, ::Window window, Visual* visual, int depth);
    ~X11WindowSurface();
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // Makes the buffers `width` by `height` pixels (at least one); their
    // content is undefined after a change of size. False when no buffer
    // could be made.
    bool resize(int width, int height);
    // The buffer the next frame is drawn into.
    cairo_surface_t* surface() const { return back().surface; }
    // The buffer holding the frame presented last.
    cairo_surface_t* shownSurface() const { return front().surface; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Whether the buffer drawn into holds a complete frame since the size
    // changed: then only what changed needs drawing (present() brings the
    // rest up to date).
    bool hasFrame() const { return back().hasFrame; }
    void setHasFrame(bool hasFrame) { back().hasFrame = hasFrame; }
    // Whether a frame has been presented since the size changed.
    bool hasShownFrame() const { return m_presented; }
    bool isShared() const { return m_count == 2; }

    // Copies `area` (window pixels) of the frame just drawn to the window;
    // that buffer becomes the shown one, and the next frame is drawn into
    // the other.
    void present(const PixelRect& area);
    // Waits until the server has read the buffer drawn into next, which it
    // may still be copying from, so that the window cannot show half a frame.
    void waitUntilRead();

private:
    struct Buffer {
        cairo_surface_t* surface { nullptr };
        XImage* image { nullptr };
        XShmSegmentInfo shared {};
        // The request that copies from it, until the server has done so.
        unsigned long readRequest { 0 };
        bool readPending { false };
        bool hasFrame { false };
    };

    Buffer& back() { return m_buffers[m_back]; }
    const Buffer& back() const { return m_buffers[m_back]; }
    const Buffer& front() const { return m_buffers[m_count == 2 ? 1 - m_back : m_back]; }
    bool makeShared(Buffer& buffer, int width, int height);
    bool makePrivate(Buffer& buffer, int width, int height);
    // Gives the buffer back, after the server has let go of its segment.
    void release(Buffer& buffer);
    // Gives the buffer back once the server no longer holds its segment.
    void unmap(Buffer& buffer);
    void releaseAll();
    void put(Buffer& buffer, const PixelRect& area);
    void waitUntilRead(Buffer& buffer);
    // Brings the back buffer, a frame behind, up to the front buffer's
    // frame outside `drawn`, where the new frame was drawn.
    void catchUp(const PixelRect& drawn);

    X11Connection& m_connection;
    ::Display* m_display;
    ::Window m_window;
    Visual* m_visual;
    int m_depth;
    GC m_gc { nullptr };
    std::array<Buffer, 2> m_buffers {};
    std::size_t m_count { 1 };
    std::size_t m_back { 0 };
    // Where the shown frame differs from the one before it.
    PixelRect m_lastDrawn {};
    bool m_presented { false };
    int m_completionEvent { 0 };
    bool m_sharingFailed { false };
    int m_width { 0 };
    int m_height { 0 };
};

} // namespace platform::x11
