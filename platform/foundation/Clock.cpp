/*
 * Converts seconds to integer nanoseconds and reads the steady and system clocks.
 */
#include "platform/foundation/Clock.h"

#include <chrono>
#include <cmath>

namespace platform {

std::int64_t secondsToNanos(double seconds)
{
    // NaN and negative infinity give 0, and positive infinity gives INT64_MAX / 2.
    if (!std::isfinite(seconds))
        return seconds > 0 ? INT64_MAX / 2 : 0;
    // Rounds to the nearest nanosecond: 0.001 s becomes 1,000,000.
    return std::llround(seconds * 1e9);
}

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::nanos() const
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace platform
