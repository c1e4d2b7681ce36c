#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Font;
}

// Text helpers of the control bars' clocks and the labels.

// Hours, minutes and seconds joined by colons, each at least two digits;
// signs of negative values are kept ("00:-1:-5" for -65).
std::string stringWithTimeToHHmmss(std::int64_t seconds);

// `text` with `fill` repeated (total − length) times in front of it (or
// after it), when it is shorter than `total` characters; otherwise `text`.
std::string stringByPaddingLeftWithString(std::string_view text, std::string_view fill, std::int64_t total);
std::string stringByPaddingRightWithString(std::string_view text, std::string_view fill, std::int64_t total);

// `text` without leading and trailing blanks and tabs; line breaks stay.
std::string trim(std::string_view text);

// The size `text` takes in `font`, laid out in lines from the top within
// `maxSize`, exactly as the text system measures it.
platform::Size stringSizeWithFont(std::string_view text, const platform::Font& font, platform::Size maxSize);
// The width within an unbounded width and `maxHeight`, and the height within
// `maxWidth` and an unbounded height.
double stringWidthWithFont(std::string_view text, const platform::Font& font, double maxHeight);
double stringHeightWithFont(std::string_view text, const platform::Font& font, double maxWidth);
