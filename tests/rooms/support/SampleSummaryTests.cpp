/*
 * Tests SampleSummary::of, which gives the count, minimum, median, 95th percentile and maximum of
 * samples in any order, and nothing for an empty set. The median of an even count is the mean of
 * the two middle values. The percentile is read at nearest rank ceil(0.95 × n): for 4 samples
 * ceil(3.8) = 4 gives 40, and for 6 samples rank 6 lets one outlier of 400 become the p95.
 */
#include "tests/support/lesson/SampleSummary.h"

#include <gtest/gtest.h>

#include <vector>

using testsupport::SampleSummary;

namespace {

struct SpreadCase {
    const char* name;
    std::vector<double> samples;
    double minimum, median, p95, maximum;
};

TEST(SampleSummaryTest, TellsTheSpreadWhateverTheOrderAndCount)
{
    // Filled from 20 down to 1, so the summary has to sort.
    std::vector<double> oneToTwenty;
    for (int i = 20; i >= 1; --i)
        oneToTwenty.push_back(i);
    std::vector<double> oneToHundredOne;
    for (int i = 1; i <= 101; ++i)
        oneToHundredOne.push_back(i);
    const SpreadCase cases[] = {
        { "one sample", { 42 }, 42, 42, 42, 42 },
        { "even count: mean of the middle two", { 40, 10, 30, 20 }, 10, 25, 40, 40 },
        { "odd count, unsorted", { 9, 1, 5 }, 1, 5, 9, 9 },
        // Rank 19 of 20: the top value alone lies above the 95th percentile.
        { "twenty", oneToTwenty, 1, 10.5, 19, 20 },
        // Rank ceil(95.95) = 96.
        { "a hundred and one", oneToHundredOne, 1, 51, 96, 101 },
        { "one outlier", { 30, 31, 30, 32, 31, 400 }, 30, 31, 400, 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto summary = SampleSummary::of(c.samples);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->count, c.samples.size());
        EXPECT_DOUBLE_EQ(summary->minimum, c.minimum);
        EXPECT_DOUBLE_EQ(summary->median, c.median);
        EXPECT_DOUBLE_EQ(summary->p95, c.p95);
        EXPECT_DOUBLE_EQ(summary->maximum, c.maximum);
    }
}

// An empty set yields a value that tests false, not a summary of zeros.
TEST(SampleSummaryTest, AnEmptySetHasNoSpread) { EXPECT_FALSE(SampleSummary::of({})); }

} // namespace
