#pragma once

#include "platform/foundation/Geometry.h"

// Where a room puts its volume slider: above the volume button of its
// control bar, or, while the room window is a sharer's control strip, in the
// share overlay above the strip.
struct VolumeSliderPlace {
    static constexpr platform::Size kSize { 40, 190 };

    // In the room's view: centred on `button` (a frame in the bar), 5 points
    // above a bar `barHeight` high; x -20 without a button.
    static platform::Point aboveBar(const platform::Rect* button, double barHeight);
    // In the overlay's content: 10 points above the top of the strip
    // `room`, centred on `button`, with the two windows' screen frames.
    static platform::Rect overStrip(const platform::Rect& room, const platform::Rect& overlay, const platform::Rect& button);
};
