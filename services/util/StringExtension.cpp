/*
 * Text helpers for padding, clock strings, trimming and measuring laid-out text. The padding
 * functions count UTF-8 characters rather than bytes, and the clock formatter pads each part
 * through them. The width and height helpers fix one side of the measuring box as unbounded and
 * delegate to stringSizeWithFont.
 */
#include "services/util/StringExtension.h"

#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

#include <limits>

namespace {

// Characters, not bytes, so that a Chinese text pads like an English one.
std::int64_t characterCount(std::string_view text)
{
    std::int64_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes (10xxxxxx) are skipped, so "é" (two bytes) counts as one character.
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// The unbounded side of a measuring box, as the text system is usually asked.
constexpr double kUnbounded = std::numeric_limits<float>::max();

// A count of zero or less gives empty text.
std::string repeated(std::string_view fill, std::int64_t times)
{
    std::string result;
    for (std::int64_t i = 0; i < times; ++i)
        result += fill;
    return result;
}

} // namespace

std::string stringByPaddingLeftWithString(std::string_view text, std::string_view fill, std::int64_t total)
{
    auto length = characterCount(text);
    // The comparison is in characters, so a text already at or over `total` comes back unchanged.
    if (length >= total)
        return std::string(text);
    // The fill is repeated once per missing character, so a longer fill overshoots: "ab" padded
    // with "xy" to 4 gives "xyxyab".
    return repeated(fill, total - length) + std::string(text);
}

std::string stringByPaddingRightWithString(std::string_view text, std::string_view fill, std::int64_t total)
{
    auto length = characterCount(text);
    if (length >= total)
        return std::string(text);
    return std::string(text) + repeated(fill, total - length);
}

std::string stringWithTimeToHHmmss(std::int64_t seconds)
{
    // For 3725: hours 1, minutes 62 − 60 = 2, seconds 5, giving "01:02:05". Below an hour, minutes
    // are simply seconds / 60.
    std::int64_t hours = seconds < 3600 ? 0 : seconds / 3600;
    std::int64_t minutes = seconds < 3600 ? seconds / 60 : seconds / 60 - (seconds / 3600) * 60;
    std::int64_t rest = seconds % 60;
    // Only shorter parts are padded, so 100 hours stay "100".
    auto part = [](std::int64_t value) { return stringByPaddingLeftWithString(std::to_string(value), "0", 2); };
    return part(hours) + ":" + part(minutes) + ":" + part(rest);
}

std::string trim(std::string_view text)
{
    // Only spaces and tabs count as blanks.
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

platform::Size stringSizeWithFont(std::string_view text, const platform::Font& font, platform::Size maxSize)
{
    platform::TextAttributes attributes;
    attributes.font = font;
    // Line-fragment-origin layout measures wrapped lines from the top, not a single baseline line.
    return platform::boundingRectForText(platform::AttributedString(std::string(text), attributes), maxSize,
        platform::StringDrawing::UsesLineFragmentOrigin)
        .size;
}

double stringWidthWithFont(std::string_view text, const platform::Font& font, double maxHeight)
{
    return stringSizeWithFont(text, font, { kUnbounded, maxHeight }).width;
}

double stringHeightWithFont(std::string_view text, const platform::Font& font, double maxWidth)
{
    return stringSizeWithFont(text, font, { maxWidth, kUnbounded }).height;
}
