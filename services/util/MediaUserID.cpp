/*
 * Converts user ids between decimal text and the unsigned 32-bit number the media side uses.
 */
#include "services/util/MediaUserID.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <limits>

std::uint32_t mediaUserIDFromText(std::string_view text)
{
    constexpr std::int64_t max = std::numeric_limits<std::uint32_t>::max();
    // The clamp works in 64 bits, so "-5" gives 0 and "5000000000" gives 4294967295.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(platform::leadingInt64(text), 0, max));
}

std::string mediaUserIDText(std::uint64_t uid) { return std::to_string(uid); }
