/*
 * Lays out and draws text with fixed advances per character, so tests get the same numbers on any
 * machine. decodeUtf8 walks a string one code point at a time and isWide picks the advance.
 * advance adds up the widths, and drawRun fills one box per visible character at those same steps.
 */
#include "platform/ui/FixedMetricTextEngine.h"

#include <cairo.h>

namespace platform {

// Bytes that cannot lead a sequence count as length 1, so decoding always moves forward.
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

// The lead's mask keeps 5, 4 or 3 bits for lengths 2, 3 or 4, and each following byte adds its low
// six bits. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A sequence cut short by the string's end yields
// U+FFFD and skips just one byte.
char32_t decodeUtf8(const std::string& text, std::size_t& index)
{
    unsigned char lead = static_cast<unsigned char>(text[index]);
    std::size_t length = utf8Length(lead);
    if (index + length > text.size()) {
        ++index;
        return 0xFFFD;
    }
    char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[index + i]) & 0x3F);
    index += length;
    return value;
}

bool FixedMetricTextEngine::isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Ascent and descent scale with the point size: at 10 points, 8 and 2.
FontMetrics FixedMetricTextEngine::metrics(const Font& font)
{
    return { font.pointSize() * Ascent, font.pointSize() * Descent, 0 };
}

// Each code point adds half or a whole point size: "a中" at 12 points gives 6 + 12 = 18.
double FixedMetricTextEngine::advance(const std::string& text, const Font& font)
{
    double total = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = decodeUtf8(text, i);
        total += (isWide(c) ? WideAdvance : NarrowAdvance) * font.pointSize();
    }
    return total;
}

// The source colour is set once for the whole run. Spaces and tabs advance x without drawing. Each
// box is 70% of its advance wide, centred, and 70% of the size high, resting on the baseline.
void FixedMetricTextEngine::drawRun(
    cairo_t* context, const std::string& text, const Font& font, const Color& color, double x, double baseline)
{
    double size = font.pointSize();
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = decodeUtf8(text, i);
        double width = (isWide(c) ? WideAdvance : NarrowAdvance) * size;
        if (c != U' ' && c != U'\t') {
            // A box per glyph: exact pixels on every machine.
            cairo_rectangle(context, x + width * 0.15, baseline - size * 0.7, width * 0.7, size * 0.7);
            cairo_fill(context);
        }
        x += width;
    }
}

} // namespace platform
