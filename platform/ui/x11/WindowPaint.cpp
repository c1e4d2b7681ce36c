#include "platform/ui/x11/WindowPaint.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"

namespace platform::x11 {

void paintWindow(cairo_t* context, Window& window, const Rect& shown)
{
    CairoPainter painter(context);
    // Window coordinates grow upwards; the window's pixel rows downwards.
    const Rect& frame = window.frame();
    painter.translate(frame.x() - shown.x(), shown.maxY() - frame.y());
    painter.scale(1, -1);
    renderWindow(window, painter);
}

} // namespace platform::x11
