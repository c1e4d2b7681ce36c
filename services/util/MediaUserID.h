#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// User ids travel as decimal text and are unsigned 32-bit numbers on the
// media side. Reads the leading decimal number of the text (0 when there is
// none); only a value outside 0 to 4294967295 is clamped, so distinct ids
// above 2147483647 stay distinct.
std::uint32_t mediaUserIDFromText(std::string_view text);
// The decimal text of a media user id, as tiles and lists are keyed.
std::string mediaUserIDText(std::uint64_t uid);
