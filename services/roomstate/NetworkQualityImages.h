#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The image names of the media kit's network quality codes 0 to 6.
const std::vector<std::string>& networkQualityImageNames();
// The image of one quality code; nothing for a code outside 0 to 6.
std::optional<std::string> networkQualityImageName(std::int64_t quality);
