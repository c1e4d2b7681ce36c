/*
 * Merges the two quality readings into one; for example 2 and 5 give 5, while 0 and 3 give 0.
 */
#include "rooms/common/NetworkQuality.h"

#include <algorithm>

namespace NetworkQuality {

int combined(int txQuality, int rxQuality)
{
    if (txQuality == rxQuality)
        return txQuality;
    if (txQuality == 0 || rxQuality == 0)
        return 0;
    return std::max(txQuality, rxQuality);
}

} // namespace NetworkQuality
