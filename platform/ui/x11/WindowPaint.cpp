#include "platform/ui/x11/WindowPaint.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"

namespace platform::x11 {

void paintWindow(cairo_t* context, Window& window)
{
    CairoPainter painter(context);
    // Window coordinates grow upwards; the window's pixel rows downwards.
    painter.translate(0, window.frame().height());
    painter.scale(1, -1);
    renderWindow(window, painter);
}

} // namespace platform::x11
