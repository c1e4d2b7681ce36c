/*
 * Compiles the header's inline functions into the library's own code and reports whether that
 * compilation had AddressSanitizer on.
 */
#include "tests/support/seeded_faults/SeededFaults.h"

namespace testsupport::seeded {

int overrunBufferInLibrary(std::size_t capacity) { return overrunBuffer(capacity); }

int uncheckedSumInLibrary(int a, int b) { return uncheckedSum(a, b); }

bool libraryIsSanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

} // namespace testsupport::seeded
