#include "tests/support/process/ScopedEnvironment.h"
#include "tests/support/seeded_faults/SeededFaults.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport::seeded;

// The children that run the faults report them without symbols: the kind of
// fault is all the test reads, and symbolizing a large program takes seconds.
std::string withoutSymbols(const char* variable)
{
    const char* options = std::getenv(variable);
    return (options && *options ? std::string(options) + ":" : std::string()) + "symbolize=0";
}

// Arguments the compiler cannot see through, so that it neither folds the
// faults away nor warns of them at build time.
volatile std::size_t g_capacity = 4;
volatile int g_largest = INT_MAX;

struct SeededFault {
    const char* name;
    std::function<int()> run;
    const char* report;
};

// A library's inline and template code is emitted by every program source
// that calls it too, and the linker keeps the program's copy: the sanitizer
// build must check those copies as well as the library's, or a fault in the
// library's own code goes unreported.
TEST(SanitizerReach, FaultsInALibrarysInlineCodeAreReportedWhereverItIsCalledFrom)
{
    if (!libraryIsSanitized())
        GTEST_SKIP() << "this build has no sanitizers";
    // Each child starts the program afresh, so it reads the options below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testsupport::ScopedEnvironment asanOptions("ASAN_OPTIONS", withoutSymbols("ASAN_OPTIONS"));
    const testsupport::ScopedEnvironment ubsanOptions("UBSAN_OPTIONS", withoutSymbols("UBSAN_OPTIONS"));
    const std::vector<SeededFault> faults {
        { "heap overflow, called from the test", [] { return overrunBuffer(g_capacity); }, "heap-buffer-overflow" },
        { "heap overflow, called from the library", [] { return overrunBufferInLibrary(g_capacity); }, "heap-buffer-overflow" },
        { "signed overflow, called from the test", [] { return uncheckedSum(g_largest, 1); }, "signed integer overflow" },
        { "signed overflow, called from the library", [] { return uncheckedSumInLibrary(g_largest, 1); }, "signed integer overflow" },
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        EXPECT_DEATH(static_cast<void>(fault.run()), fault.report);
    }
}

} // namespace
