/*
 * Turns the layer's cursors into X cursors and keeps them for reuse: named shapes come from the
 * cursor font and are cached by name, and image cursors are redrawn into a 32-bit pixmap and made
 * into full-colour render-extension cursors. cursorFor routes each request to the cache, to
 * standard or to fromImage, and each X cursor made here is freed by the destructor or once its
 * layer cursor has expired.
 */
#include "platform/ui/Image.h"

#include "platform/ui/x11/X11Cursors.h"
#include "platform/ui/x11/X11Handles.h"

#include "platform/foundation/Log.h"

#include <X11/cursorfont.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cairo.h>
#include <bit>
#include <cmath>

namespace platform::x11 {

X11Cursors::~X11Cursors()
{
    ::Display* display = m_connection.display();
    for (auto& [name, cursor] : m_standard)
        XFreeCursor(display, cursor);
    for (auto& image : m_images)
        XFreeCursor(display, image.cursor);
}

::Cursor X11Cursors::standard(const std::string& name)
{
    // A name seen before returns its cached cursor, so each shape is created once per connection.
    auto it = m_standard.find(name);
    if (it != m_standard.end())
        return it->second;
    // Any name not matched below, "arrow" included, gets the left pointer.
    unsigned shape = XC_left_ptr;
    if (name == "pointingHand")
        shape = XC_hand2;
    else if (name == "iBeam")
        shape = XC_xterm;
    else if (name == "crosshair")
        shape = XC_crosshair;
    ::Cursor cursor = XCreateFontCursor(m_connection.display(), shape);
    m_standard[name] = cursor;
    return cursor;
}

::Cursor X11Cursors::cursorFor(const std::shared_ptr<platform::Cursor>& cursor)
{
    if (!cursor)
        return standard("arrow");
    if (!cursor->image())
        return standard(cursor->name());
    // Cursors the layer let go take their X cursors along.
    std::erase_if(m_images, [this](const ImageCursor& image) {
        if (!image.owner.expired())
            return false;
        XFreeCursor(m_connection.display(), image.cursor);
        return true;
    });
    // Pruning first means an entry is only returned while its layer cursor is still alive.
    for (auto& image : m_images)
        if (image.owner.lock() == cursor)
            return image.cursor;
    ::Cursor made = fromImage(*cursor);
    // A failed image is not cached, so each later call for it tries fromImage again and again gets
    // the arrow.
    if (!made)
        return standard("arrow");
    m_images.push_back({ cursor, made });
    return made;
}

::Cursor X11Cursors::fromImage(const platform::Cursor& cursor)
{
    ::Display* display = m_connection.display();
    int eventBase = 0;
    int errorBase = 0;
    // Both the render extension and its standard ARGB32 format are needed; without either the
    // image path gives up.
    XRenderPictFormat* format = XRenderQueryExtension(display, &eventBase, &errorBase)
        ? XRenderFindStandardFormat(display, PictStandardARGB32)
        : nullptr;
    const Image& image = *cursor.image();
    Size size = image.size();
    if (!format || !image.surface() || size.isEmpty()) {
        Log::write("x11: the cursor image \"" + image.name() + "\" cannot be shown; the arrow stands in");
        return 0;
    }
    // Only shrinks: a 256 by 64 image gives scale 0.5 and a 128 by 32 cursor; each side stays at
    // least one pixel.
    double scale = std::min(1.0, kMaxImageSide / std::max(size.width, size.height));
    int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    // Premultiplied ARGB words: what both Cairo and the render extension use.
    CairoSurfaceOwner pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        // The context is destroyed when this block ends, before the flush hands the pixel data to
        // Xlib.
        CairoContextOwner context(cairo_create(pixels.get()));
        cairo_scale(context.get(), scale, scale);
        cairo_set_source_surface(context.get(), image.surface(), 0, 0);
        cairo_paint(context.get());
    }
    cairo_surface_flush(pixels.get());

    PixmapOwner pixmap(display,
        XCreatePixmap(display, m_connection.root(), static_cast<unsigned>(width), static_cast<unsigned>(height), 32));
    {
        GCOwner gc(display, XCreateGC(display, pixmap.get(), 0, nullptr));
        XImage* ximage = XCreateImage(display, m_connection.defaultVisual(), 32, ZPixmap, 0,
            reinterpret_cast<char*>(cairo_image_surface_get_data(pixels.get())), static_cast<unsigned>(width),
            static_cast<unsigned>(height), 32, cairo_image_surface_get_stride(pixels.get()));
        // Cairo stores each ARGB32 pixel as a native-endian 32-bit word, so the image's byte order
        // must match the host's.
        ximage->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        XPutImage(display, pixmap.get(), gc.get(), ximage, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
        // The pixels belong to the Cairo surface.
        ximage->data = nullptr;
        XDestroyImage(ximage);
    }
    PictureOwner picture(display, XRenderCreatePicture(display, pixmap.get(), format, 0, nullptr));
    // The hot spot counts from the image's top left, as the layer's does.
    auto clampSpot = [](double spot, double factor, int limit) {
        // At scale 0.5 a hot spot x of 300 gives 150, which is clamped to 127 on a 128-wide
        // cursor.
        return static_cast<unsigned>(std::clamp(static_cast<int>(std::lround(spot * factor)), 0, limit - 1));
    };
    ::Cursor made = XRenderCreateCursor(display, picture.get(), clampSpot(cursor.hotSpot().x, scale, width),
        clampSpot(cursor.hotSpot().y, scale, height));
    return made;
}

} // namespace platform::x11
