#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

// A loudness in dB below full scale as a volume of 0 (silence or nothing
// heard yet) to 255 (full scale), on the amplitude's linear scale.
inline int volumeOfLevel(std::optional<double> decibels)
{
    if (!decibels || !std::isfinite(*decibels))
        return 0;
    return std::clamp(static_cast<int>(std::lround(std::pow(10.0, *decibels / 20.0) * 255.0)), 0, 255);
}

} // namespace platform
