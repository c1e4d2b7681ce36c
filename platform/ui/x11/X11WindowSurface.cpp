#include "platform/ui/x11/X11WindowSurface.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <bit>

namespace platform::x11 {

X11WindowSurface::X11WindowSurface(::Display* display, ::Window window, Visual* visual, int depth)
    : m_display(display)
    , m_window(window)
    , m_visual(visual)
    , m_depth(depth)
{
    m_gc = XCreateGC(m_display, m_window, 0, nullptr);
}

X11WindowSurface::~X11WindowSurface()
{
    release();
    if (m_gc)
        XFreeGC(m_display, m_gc);
}

void X11WindowSurface::release()
{
    if (m_image) {
        // The pixels belong to the Cairo surface.
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
    }
    if (m_surface) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    m_width = m_height = 0;
    m_hasFrame = false;
}

bool X11WindowSurface::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (m_surface && width == m_width && height == m_height)
        return true;
    release();
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        Log::write("x11: cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " window buffer");
        release();
        return false;
    }
    // Cairo's ARGB32 pixels are 32-bit words with alpha on top, which is the
    // layout of both the 24-bit and the 32-bit TrueColor visuals.
    m_image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
        reinterpret_cast<char*>(cairo_image_surface_get_data(m_surface)), static_cast<unsigned>(width),
        static_cast<unsigned>(height), 32, cairo_image_surface_get_stride(m_surface));
    if (!m_image) {
        Log::write("x11: cannot wrap the window buffer in an image");
        release();
        return false;
    }
    // The words are in this machine's byte order; Xlib swaps them for a
    // server of the other order.
    m_image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    m_width = width;
    m_height = height;
    return true;
}

void X11WindowSurface::present(const PixelRect& area)
{
    if (!m_image || !m_hasFrame)
        return;
    int x = std::clamp(area.x, 0, m_width);
    int y = std::clamp(area.y, 0, m_height);
    int right = std::clamp(area.x + area.width, 0, m_width);
    int bottom = std::clamp(area.y + area.height, 0, m_height);
    if (right <= x || bottom <= y)
        return;
    cairo_surface_flush(m_surface);
    XPutImage(m_display, m_window, m_gc, m_image, x, y, x, y, static_cast<unsigned>(right - x),
        static_cast<unsigned>(bottom - y));
}

} // namespace platform::x11
