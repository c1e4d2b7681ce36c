#include "platform/ui/x11/X11WindowSurface.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <poll.h>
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

PixelRect clipped(const PixelRect& area, int width, int height)
{
    int x = std::clamp(area.x, 0, width);
    int y = std::clamp(area.y, 0, height);
    int right = std::clamp(area.x + area.width, 0, width);
    int bottom = std::clamp(area.y + area.height, 0, height);
    return { x, y, std::max(right - x, 0), std::max(bottom - y, 0) };
}

bool isEmpty(const PixelRect& area) { return area.width <= 0 || area.height <= 0; }

struct CompletionMatch {
    int type;
    ::Window window;
    ShmSeg segment;
    unsigned long request;
};

// The server's word that it has copied out of the segment for the request
// waited for, or for a later one. An earlier copy's word does not count,
// nor one for a segment of the same id made since.
Bool isCompletionOf(::Display*, XEvent* event, XPointer argument)
{
    const auto* match = reinterpret_cast<const CompletionMatch*>(argument);
    if (event->type != match->type)
        return False;
    const auto* done = reinterpret_cast<const XShmCompletionEvent*>(event);
    return done->drawable == match->window && done->shmseg == match->segment && done->serial >= match->request ? True
                                                                                                             : False;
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
    if (!m_sharingFailed)
        m_completionEvent = XShmGetEventBase(m_display) + ShmCompletion;
}

X11WindowSurface::~X11WindowSurface()
{
    releaseAll();
    if (m_gc)
        XFreeGC(m_display, m_gc);
}

void X11WindowSurface::release(Buffer& buffer)
{
    if (buffer.shared.shmaddr) {
        XShmDetach(m_display, &buffer.shared);
        // The server lets go of the segment before this program does: it
        // may still be copying a frame out of it.
        XSync(m_display, False);
    }
    unmap(buffer);
}

void X11WindowSurface::unmap(Buffer& buffer)
{
    if (buffer.surface) {
        cairo_surface_destroy(buffer.surface);
        buffer.surface = nullptr;
    }
    if (buffer.image) {
        // The pixels belong to the Cairo surface or the shared segment.
        buffer.image->data = nullptr;
        XDestroyImage(buffer.image);
        buffer.image = nullptr;
    }
    if (buffer.shared.shmaddr)
        shmdt(buffer.shared.shmaddr);
    buffer = {};
}

void X11WindowSurface::releaseAll()
{
    // One round trip for all: the server has let go of every segment, and
    // so finished every copy out of them, once it answers.
    bool detached = false;
    for (auto& buffer : m_buffers) {
        if (buffer.shared.shmaddr) {
            XShmDetach(m_display, &buffer.shared);
            detached = true;
        }
    }
    if (detached)
        XSync(m_display, False);
    for (auto& buffer : m_buffers)
        unmap(buffer);
    m_count = 1;
    m_back = 0;
    m_lastDrawn = {};
    m_presented = false;
    m_width = m_height = 0;
}

bool X11WindowSurface::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (back().surface && width == m_width && height == m_height)
        return true;
    releaseAll();
    if (!m_sharingFailed && makeShared(m_buffers[0], width, height)) {
        // A second shared buffer, when there is one, lets drawing overlap the server's copy.
        m_count = makeShared(m_buffers[1], width, height) ? 2 : 1;
        if (m_count == 1) {
            release(m_buffers[1]);
            // The first one shares: frames still go that way, one buffer at a time.
            m_sharingFailed = false;
        }
    } else if (!makePrivate(m_buffers[0], width, height)) {
        releaseAll();
        return false;
    }
    // The words are in this machine's byte order; Xlib swaps them for a
    // server of the other order.
    for (std::size_t i = 0; i < m_count; ++i)
        m_buffers[i].image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    m_width = width;
    m_height = height;
    return true;
}

bool X11WindowSurface::makeShared(Buffer& buffer, int width, int height)
{
    // Cairo's ARGB32 pixels are 32-bit words with alpha on top, which is the
    // layout of both the 24-bit and the 32-bit TrueColor visuals.
    buffer.image = XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr, &buffer.shared,
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (!buffer.image || buffer.image->bits_per_pixel != 32 || buffer.image->bytes_per_line != stride) {
        if (buffer.image)
            XDestroyImage(buffer.image);
        buffer.image = nullptr;
        m_sharingFailed = true;
        return false;
    }
    auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    buffer.shared.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = buffer.shared.shmid >= 0 ? shmat(buffer.shared.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (address == reinterpret_cast<void*>(-1)) {
        if (buffer.shared.shmid >= 0)
            shmctl(buffer.shared.shmid, IPC_RMID, nullptr);
        buffer.shared = {};
        m_sharingFailed = true;
        Log::write("x11: no shared memory for a window buffer");
        return false;
    }
    buffer.shared.shmaddr = buffer.image->data = static_cast<char*>(address);
    buffer.shared.readOnly = True;
    unsigned long errorsBefore = m_connection.errorCount();
    XShmAttach(m_display, &buffer.shared);
    XSync(m_display, False);
    // Marked for removal at once: the system frees it when both sides let go,
    // however this program ends.
    shmctl(buffer.shared.shmid, IPC_RMID, nullptr);
    if (m_connection.errorCount() != errorsBefore) {
        shmdt(buffer.shared.shmaddr);
        buffer.shared = {};
        m_sharingFailed = true;
        Log::write("x11: the display cannot share the window buffer; frames go through the connection");
        return false;
    }
    buffer.surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(buffer.shared.shmaddr), CAIRO_FORMAT_ARGB32, width, height, stride);
    return cairo_surface_status(buffer.surface) == CAIRO_STATUS_SUCCESS;
}

bool X11WindowSurface::makePrivate(Buffer& buffer, int width, int height)
{
    release(buffer);
    buffer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(buffer.surface) != CAIRO_STATUS_SUCCESS) {
        Log::write("x11: cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " window buffer");
        return false;
    }
    buffer.image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
        reinterpret_cast<char*>(cairo_image_surface_get_data(buffer.surface)), static_cast<unsigned>(width),
        static_cast<unsigned>(height), 32, cairo_image_surface_get_stride(buffer.surface));
    if (!buffer.image) {
        Log::write("x11: cannot wrap the window buffer in an image");
        return false;
    }
    return true;
}

void X11WindowSurface::put(Buffer& buffer, const PixelRect& area)
{
    PixelRect shown = clipped(area, m_width, m_height);
    if (!buffer.image || isEmpty(shown))
        return;
    cairo_surface_flush(buffer.surface);
    auto width = static_cast<unsigned>(shown.width);
    auto height = static_cast<unsigned>(shown.height);
    if (buffer.shared.shmaddr) {
        // The server reports when it has copied, so that the buffer is only
        // drawn into again after that.
        buffer.readRequest = NextRequest(m_display);
        XShmPutImage(m_display, m_window, m_gc, buffer.image, shown.x, shown.y, shown.x, shown.y, width, height, True);
        XFlush(m_display);
        buffer.readPending = true;
        return;
    }
    XPutImage(m_display, m_window, m_gc, buffer.image, shown.x, shown.y, shown.x, shown.y, width, height);
}

void X11WindowSurface::catchUp(const PixelRect& drawn)
{
    if (m_count < 2 || !m_presented)
        return;
    Buffer& to = back();
    const Buffer& from = front();
    PixelRect stale = clipped(m_lastDrawn, m_width, m_height);
    PixelRect fresh = clipped(drawn, m_width, m_height);
    if (isEmpty(stale))
        return;
    // What the last frame drew and this one did not: up to four bands
    // around the part both drew.
    std::array<PixelRect, 4> bands {};
    if (isEmpty(fresh)) {
        bands[0] = stale;
    } else {
        int top = std::clamp(fresh.y, stale.y, stale.y + stale.height);
        int bottom = std::clamp(fresh.y + fresh.height, stale.y, stale.y + stale.height);
        int left = std::clamp(fresh.x, stale.x, stale.x + stale.width);
        int right = std::clamp(fresh.x + fresh.width, stale.x, stale.x + stale.width);
        bands[0] = { stale.x, stale.y, stale.width, top - stale.y };
        bands[1] = { stale.x, bottom, stale.width, stale.y + stale.height - bottom };
        bands[2] = { stale.x, top, left - stale.x, bottom - top };
        bands[3] = { right, top, stale.x + stale.width - right, bottom - top };
    }
    cairo_surface_flush(from.surface);
    cairo_surface_flush(to.surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(to.surface));
    const unsigned char* source = cairo_image_surface_get_data(from.surface);
    unsigned char* target = cairo_image_surface_get_data(to.surface);
    for (const auto& band : bands) {
        if (isEmpty(band))
            continue;
        auto offset = static_cast<std::size_t>(band.x) * 4;
        auto bytes = static_cast<std::size_t>(band.width) * 4;
        for (int y = band.y; y < band.y + band.height; ++y) {
            std::size_t row = static_cast<std::size_t>(y) * stride + offset;
            std::memcpy(target + row, source + row, bytes);
        }
    }
    cairo_surface_mark_dirty(to.surface);
}

void X11WindowSurface::present(const PixelRect& area)
{
    if (!back().image || !back().hasFrame)
        return;
    catchUp(area);
    put(back(), area);
    m_lastDrawn = area;
    m_presented = true;
    // The other buffer, a frame behind, is drawn into next; catchUp()
    // brings up the rest of it when that frame is presented.
    if (m_count == 2)
        m_back = 1 - m_back;
}

void X11WindowSurface::waitUntilRead() { waitUntilRead(back()); }

void X11WindowSurface::waitUntilRead(Buffer& buffer)
{
    if (!buffer.readPending)
        return;
    buffer.readPending = false;
    // The completion event carries the copy's request number: once it, or
    // anything later, has come in, the copy is done. Events read meanwhile
    // stay queued for the event loop.
    CompletionMatch match { m_completionEvent, m_window, buffer.shared.shmseg, buffer.readRequest };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (LastKnownRequestProcessed(m_display) >= buffer.readRequest)
            return;
        XEvent event;
        if (XCheckIfEvent(m_display, &event, isCompletionOf, reinterpret_cast<XPointer>(&match)))
            return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
        if (left.count() <= 0 || poll(&connection, 1, static_cast<int>(left.count())) <= 0) {
            // No word from the server: a round trip settles it.
            XSync(m_display, False);
            return;
        }
    }
}

} // namespace platform::x11
