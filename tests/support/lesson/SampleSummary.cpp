/*
 * Sorts its own copy of the samples and reads the minimum, maximum, median and nearest-rank 95th
 * percentile.
 */
#include "tests/support/lesson/SampleSummary.h"

#include <algorithm>

namespace testsupport {

std::optional<SampleSummary> SampleSummary::of(std::vector<double> samples)
{
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    std::size_t n = samples.size();
    SampleSummary summary;
    summary.count = n;
    summary.minimum = samples.front();
    summary.maximum = samples.back();
    summary.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    // Rank ceil(0.95 n), counted from one, in whole numbers.
    std::size_t rank = (95 * n + 99) / 100;
    // For n = 20, rank is (1900 + 99) / 100 = 19, the 19th smallest value; n = 1 gives rank 1, so
    // the index is never negative.
    summary.p95 = samples[rank - 1];
    return summary;
}

} // namespace testsupport
