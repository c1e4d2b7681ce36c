/*
 * Fixed colours of the control bars: greys given as fractions of 255, the others as 8-bit RGB.
 */
#pragma once

#include "platform/foundation/Color.h"

// The colours of the control bars.
namespace ControlBarColors {
inline platform::Color title() { return platform::Color::grey(221.0 / 255); }
inline platform::Color disabledTitle() { return platform::Color::grey(102.0 / 255); }
inline platform::Color clock() { return platform::Color::grey(190.0 / 255); }
inline platform::Color clockGreen() { return platform::Color::rgb255(3, 213, 42); }
// Used for the finish button and for the clock's title when ending soon or in overrun.
inline platform::Color red() { return platform::Color::rgb255(229, 57, 59); }
inline platform::Color strip() { return platform::Color::grey(38.0 / 255); }
inline platform::Color separator() { return platform::Color::rgb255(51, 48, 48); }
} // namespace ControlBarColors
