#include "rooms/common/VolumeSliderPlace.h"

#include <cmath>

using platform::Point;
using platform::Rect;

namespace {
constexpr double kGapAboveBar = 5;
constexpr double kGapAboveStrip = 10;
}

Point VolumeSliderPlace::aboveBar(const Rect* button, double barHeight)
{
    const double x = button ? button->x() + (button->width() - kSize.width) / 2 : -kSize.width / 2;
    return { x, barHeight + kGapAboveBar };
}

Rect VolumeSliderPlace::overStrip(const Rect& room, const Rect& overlay, const Rect& button)
{
    // How far the strip's left edge lies right of the overlay's, taken by the
    // sizes of the two x values as the overlay may sit left of the origin.
    const double shift = overlay.x() < 0 ? std::abs(overlay.x()) - std::abs(room.x())
                                         : std::abs(room.x()) - std::abs(overlay.x());
    const double x = shift + button.x() + (button.width() - kSize.width) / 2;
    const double y = room.y() + room.height() - overlay.y() + kGapAboveStrip;
    return { x, y, kSize.width, kSize.height };
}
