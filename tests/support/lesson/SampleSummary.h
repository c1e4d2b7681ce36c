#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace testsupport {

// The spread of a set of measurements (delays, loads): the median is the
// mean of the middle two of an even count, the 95th percentile the nearest
// rank (the smallest value at least 95 % of the set do not exceed).
struct SampleSummary {
    std::size_t count { 0 };
    double minimum { 0 };
    double median { 0 };
    double p95 { 0 };
    double maximum { 0 };

    // Nothing for an empty set.
    static std::optional<SampleSummary> of(std::vector<double> samples);
};

} // namespace testsupport
