/*
 * Maps a network quality code to its image name by indexing a seven-entry table that is built
 * once.
 */
#include "services/roomstate/NetworkQualityImages.h"

const std::vector<std::string>& networkQualityImageNames()
{
    static const std::vector<std::string> names {
        "icon_gray", "icon_green", "icon_yellow", "icon_yellow", "icon_red", "icon_red", "icon_gray"
    };
    return names;
}

std::optional<std::string> networkQualityImageName(std::int64_t quality)
{
    const auto& names = networkQualityImageNames();
    // Both bounds are checked first: 3 gives "icon_yellow", while -1 or 7 give nothing.
    if (quality < 0 || quality >= static_cast<std::int64_t>(names.size()))
        return std::nullopt;
    return names[static_cast<std::size_t>(quality)];
}
