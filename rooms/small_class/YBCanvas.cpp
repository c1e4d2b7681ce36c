/*
 * Gives the participant's video surface a black layer background once initialized.
 */
#include "rooms/small_class/YBCanvas.h"

YBCanvas::YBCanvas(platform::Rect frame)
    : platform::View(frame)
{
}

void YBCanvas::initialize()
{
    platform::View::initialize();
    layer().setBackgroundColor(platform::Color::black());
}
