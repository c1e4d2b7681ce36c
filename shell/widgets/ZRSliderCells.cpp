/*
 * Draws the volume track as a grey rounded bar with a white rounded fill whose height follows the
 * value.
 */
#include "shell/widgets/ZRSliderCells.h"

#include "platform/ui/Painter.h"
#include "platform/ui/Slider.h"

using namespace platform;

void ZRSliderCells::drawBar(Painter& painter, const Rect& barRect, bool flipped)
{
    SliderCell::drawBar(painter, barRect, flipped);
    double span = maxValue() - minValue();
    // An empty or reversed range gives no fill instead of a division by zero.
    double fraction = span > 0 ? (doubleValue() - minValue()) / span : 0;
    auto control = controlView();
    double controlHeight = control ? control->frame().height() : 0;
    // Example: a 170-high control at value 0.5 on a 0 to 1 range gives (170 - 8) * 0.5 = 81 points
    // of fill.
    double filled = fraction * (controlHeight - 8);
    painter.fillRoundedRect(barRect, 2, 2, Color::rgb255(119, 119, 119));
    // The control is flipped, so this covers the lower end of the track.
    Rect fill { barRect.x(), barRect.height() - filled + 4, barRect.width(), filled };
    painter.fillRoundedRect(fill, 2, 2, Color::white());
}
