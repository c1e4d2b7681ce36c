#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>
#include <cairo.h>

#include <memory>
#include <utility>

namespace platform::x11 {

// Owners of the raw handles the X11 code makes: each frees its handle when it
// goes, on every path out of the code that made it.

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfaceOwner = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;

struct CairoContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using CairoContextOwner = std::unique_ptr<cairo_t, CairoContextRelease>;

// A server resource of one display, freed through `Free(display, handle)`.
template<typename Handle, auto Free>
class XResourceOwner {
public:
    XResourceOwner(::Display* display, Handle handle)
        : m_display(display)
        , m_handle(handle)
    {
    }
    ~XResourceOwner()
    {
        if (m_handle)
            Free(m_display, m_handle);
    }
    XResourceOwner(XResourceOwner&& other) noexcept
        : m_display(other.m_display)
        , m_handle(std::exchange(other.m_handle, Handle {}))
    {
    }
    XResourceOwner(const XResourceOwner&) = delete;
    XResourceOwner& operator=(const XResourceOwner&) = delete;
    XResourceOwner& operator=(XResourceOwner&&) = delete;

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Handle {}; }

private:
    ::Display* m_display;
    Handle m_handle;
};

using PixmapOwner = XResourceOwner<Pixmap, XFreePixmap>;
using GCOwner = XResourceOwner<GC, XFreeGC>;
using PictureOwner = XResourceOwner<Picture, XRenderFreePicture>;

} // namespace platform::x11
