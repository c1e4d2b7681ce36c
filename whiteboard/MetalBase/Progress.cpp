/*
 * Turns progress values into calls of an optional callback posted to the main queue; step progress
 * spreads index / count over the span from base to 1.
 */
#include "whiteboard/MetalBase/Progress.h"

#include "platform/foundation/RunLoop.h"

void reportProgress(const ProgressCallback& callback, double value)
{
    if (!callback)
        return;
    // The lambda captures its own copy of the callback, so the post does not depend on the
    // caller's reference.
    platform::dispatchMain([callback, value] { callback(value); });
}

void reportStepProgress(std::size_t index, std::size_t count, const ProgressCallback& callback, double base)
{
    // Base 0.2 at index 3 of 4 reports 0.2 + 0.8 * 0.75 = 0.8.
    double fraction = count == 0 ? 1.0 : static_cast<double>(index) / static_cast<double>(count);
    reportProgress(callback, base + (1 - base) * fraction);
}
