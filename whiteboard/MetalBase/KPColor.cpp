/*
 * Converts colours between the engine's float form, platform colours and the saved hexadecimal
 * text, which packs each component scaled to 0...255 into 32 bits.
 */
#include "whiteboard/MetalBase/KPColor.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

std::uint64_t scaledComponent(float component)
{
    // The product is cut toward zero, so 0.5 gives 127. The range check keeps the conversion to
    // int64 defined, and a negative value wraps when it is then taken as unsigned.
    double scaled = std::trunc(static_cast<double>(component) * 255);
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit)
        throw std::domain_error("a colour component cannot be saved");
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

const KPColor& KPColor::black()
{
    static const KPColor color = drawingColor(platform::Color::black());
    return color;
}

const KPColor& KPColor::white()
{
    static const KPColor color = drawingColor(platform::Color::white());
    return color;
}

std::string KPColor::encoded() const
{
    // Because the components are added rather than or-ed, a component outside 0...255 carries into
    // its neighbour before the low 32 bits are kept.
    std::uint64_t sum = (scaledComponent(alpha) << 24) + (scaledComponent(red) << 16) + (scaledComponent(green) << 8)
        + scaledComponent(blue);
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, static_cast<std::uint32_t>(sum));
    return text;
}

KPColor KPColor::decoded(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // The "0x" is skipped only when a hex digit follows it; otherwise "0x" reads as the single
    // digit 0.
    bool prefixed = i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && hexDigit(text[i + 2]) >= 0;
    if (prefixed)
        i += 2;
    std::uint64_t value = 0;
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i)
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(hexDigit(text[i])), 0xffffffffu);
    auto v = static_cast<std::uint32_t>(value);
    // For "ff00ff00" this gives alpha 0xff, red 0x00, green 0xff and blue 0x00, which is opaque
    // green.
    return {
        static_cast<float>((v >> 16) % 256) / 255.0f,
        static_cast<float>((v >> 8) % 256) / 255.0f,
        static_cast<float>(v % 256) / 255.0f,
        static_cast<float>(v >> 24) / 255.0f,
    };
}

KPColor drawingColor(const platform::Color& color, double opacity)
{
    return { static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
        static_cast<float>(color.alpha * opacity) };
}

std::array<double, 4> rgbaComponents(const platform::Color& color)
{
    return { color.red, color.green, color.blue, color.alpha };
}
