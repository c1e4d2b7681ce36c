#include "platform/ui/x11/X11WindowSurface.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::x11 {

namespace {

// Whether the server runs on this machine: only then can it attach a segment.
bool serverIsLocal(::Display* display)
{
    const char* name = DisplayString(display);
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

} // namespace

X11WindowSurface::X11WindowSurface(X11Connection& connection, ::Window window, Visual* visual, int depth)
    : m_connection(connection)
    , m_display(connection.display())
    , m_window(window)
    , m_visual(visual)
    , m_depth(depth)
{
    m_gc = XCreateGC(m_display, m_window, 0, nullptr);
    m_sharingFailed = !serverIsLocal(m_display) || !XShmQueryExtension(m_display);
}

X11WindowSurface::~X11WindowSurface()
{
    release();
    if (m_gc)
        XFreeGC(m_display, m_gc);
}

void X11WindowSurface::release()
{
    if (m_surface) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    if (m_image) {
        // The pixels belong to the Cairo surface or the shared segment.
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
    }
    if (m_shared.shmaddr) {
        // The server lets go of the segment before this program does.
        XShmDetach(m_display, &m_shared);
        XSync(m_display, False);
        shmdt(m_shared.shmaddr);
        m_shared = {};
    }
    m_readPending = false;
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
    if (!(!m_sharingFailed && makeShared(width, height)) && !makePrivate(width, height)) {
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

bool X11WindowSurface::makeShared(int width, int height)
{
    // Cairo's ARGB32 pixels are 32-bit words with alpha on top, which is the
    // layout of both the 24-bit and the 32-bit TrueColor visuals.
    m_image = XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr, &m_shared,
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (!m_image || m_image->bits_per_pixel != 32 || m_image->bytes_per_line != stride) {
        if (m_image)
            XDestroyImage(m_image);
        m_image = nullptr;
        m_sharingFailed = true;
        return false;
    }
    auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    m_shared.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = m_shared.shmid >= 0 ? shmat(m_shared.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (address == reinterpret_cast<void*>(-1)) {
        if (m_shared.shmid >= 0)
            shmctl(m_shared.shmid, IPC_RMID, nullptr);
        m_shared = {};
        m_sharingFailed = true;
        Log::write("x11: no shared memory for the window buffer; frames go through the connection");
        return false;
    }
    m_shared.shmaddr = m_image->data = static_cast<char*>(address);
    m_shared.readOnly = True;
    unsigned long errorsBefore = m_connection.errorCount();
    XShmAttach(m_display, &m_shared);
    XSync(m_display, False);
    // Marked for removal at once: the system frees it when both sides let go,
    // however this program ends.
    shmctl(m_shared.shmid, IPC_RMID, nullptr);
    if (m_connection.errorCount() != errorsBefore) {
        shmdt(m_shared.shmaddr);
        m_shared = {};
        m_sharingFailed = true;
        Log::write("x11: the display cannot share the window buffer; frames go through the connection");
        return false;
    }
    m_surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(m_shared.shmaddr), CAIRO_FORMAT_ARGB32, width, height, stride);
    return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
}

bool X11WindowSurface::makePrivate(int width, int height)
{
    release();
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        Log::write("x11: cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " window buffer");
        return false;
    }
    m_image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
        reinterpret_cast<char*>(cairo_image_surface_get_data(m_surface)), static_cast<unsigned>(width),
        static_cast<unsigned>(height), 32, cairo_image_surface_get_stride(m_surface));
    if (!m_image) {
        Log::write("x11: cannot wrap the window buffer in an image");
        return false;
    }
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
    auto width = static_cast<unsigned>(right - x);
    auto height = static_cast<unsigned>(bottom - y);
    if (isShared()) {
        XShmPutImage(m_display, m_window, m_gc, m_image, x, y, x, y, width, height, False);
        XFlush(m_display);
        m_readPending = true;
        return;
    }
    XPutImage(m_display, m_window, m_gc, m_image, x, y, x, y, width, height);
}

void X11WindowSurface::waitUntilRead()
{
    if (!m_readPending)
        return;
    // The server handles requests in order: once it answers, it has copied.
    XSync(m_display, False);
    m_readPending = false;
}

} // namespace platform::x11
