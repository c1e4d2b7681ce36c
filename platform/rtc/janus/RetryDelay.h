#pragma once

#include <algorithm>

namespace platform {

// The pause before a retry: `base` doubled once for each earlier try in a
// row (`earlierTries`), at most `longest`.
inline double retryDelay(double base, int earlierTries, double longest)
{
    double value = base;
    for (int i = 0; i < earlierTries && value < longest; ++i)
        value *= 2;
    return std::min(value, longest);
}

} // namespace platform
