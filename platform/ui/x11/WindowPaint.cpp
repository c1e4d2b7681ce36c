#include "platform/ui/x11/WindowPaint.h"

#include "platform/ui/Window.h"

namespace platform::x11 {

void paintWindow(cairo_t* context, Window& window)
{
    // FIXME: draw the views through the layer's painter once it exists;
    // until then the window shows its background.
    const Color& background = window.backgroundColor();
    cairo_set_source_rgba(context, background.red, background.green, background.blue,
        background.alpha * window.alphaValue());
    cairo_paint(context);
}

} // namespace platform::x11
