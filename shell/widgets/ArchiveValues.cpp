/*
 * Converts colours, fonts, rectangles and attributed strings to and from JSON. Encoders write
 * four-number arrays or small objects. Decoders go through the member, numberIn and numbersIn
 * helpers, which give nothing for a wrong type, a missing key, a non-finite number or a wrong
 * count, so bad input yields an empty optional instead of an exception. An attributed string
 * travels as its plain string plus a list of runs, each holding a start, a length and attributes,
 * and each run is checked against the text's size when read.
 */
#include "shell/widgets/ArchiveValues.h"

#include <algorithm>
#include <array>
#include <cmath>

using platform::Json;

namespace archive {

namespace {

const Json* member(const Json& object, std::string_view key)
{
    // A value that is not an object gives null, so decoders can be called on any JSON value.
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<double> numberIn(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    double number = value.get<double>();
    // NaN and infinities count as missing.
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// A fixed number of finite numbers, as colours and rectangles are kept.
template<std::size_t N>
std::optional<std::array<double, N>> numbersIn(const Json* value)
{
    // Exactly N elements are needed: [1, 2, 3] for N of 4 gives nothing. A null pointer also gives
    // nothing, so callers can pass member's result straight in.
    if (!value || !value->is_array() || value->size() != N)
        return std::nullopt;
    std::array<double, N> numbers {};
    for (std::size_t i = 0; i < N; ++i) {
        auto number = numberIn((*value)[i]);
        // A single bad element voids the whole array.
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

std::optional<platform::Color> colorIn(const Json* value)
{
    auto c = numbersIn<4>(value);
    if (!c)
        return std::nullopt;
    // Components are clamped rather than rejected: [1.5, -0.2, 0.5, 1] becomes 1, 0, 0.5, 1.
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return platform::Color { unit((*c)[0]), unit((*c)[1]), unit((*c)[2]), unit((*c)[3]) };
}

std::optional<platform::Font> fontIn(const Json* value)
{
    const Json* name = value ? member(*value, "name") : nullptr;
    const Json* size = value ? member(*value, "size") : nullptr;
    if (!name || !name->is_string() || !size)
        return std::nullopt;
    auto points = numberIn(*size);
    // A size of zero or below gives no font.
    if (!points || *points <= 0)
        return std::nullopt;
    return platform::Font::named(name->get<std::string>(), *points);
}

Json encodeAttributes(const platform::TextAttributes& attributes)
{
    Json encoded = Json::object();
    // Each attribute is written only when set, and attributesIn reads a missing entry back as
    // unset.
    if (attributes.font)
        encoded["font"] = encodeFont(*attributes.font);
    if (attributes.foregroundColor)
        encoded["foregroundColor"] = encodeColor(*attributes.foregroundColor);
    if (attributes.backgroundColor)
        encoded["backgroundColor"] = encodeColor(*attributes.backgroundColor);
    if (attributes.paragraphStyle)
        encoded["paragraphStyle"] = { { "alignment", static_cast<int>(attributes.paragraphStyle->alignment) },
            { "lineBreakMode", static_cast<int>(attributes.paragraphStyle->lineBreakMode) } };
    return encoded;
}

platform::TextAttributes attributesIn(const Json& encoded)
{
    platform::TextAttributes attributes;
    attributes.font = fontIn(member(encoded, "font"));
    attributes.foregroundColor = colorIn(member(encoded, "foregroundColor"));
    attributes.backgroundColor = colorIn(member(encoded, "backgroundColor"));
    if (const Json* paragraph = member(encoded, "paragraphStyle"); paragraph && paragraph->is_object()) {
        platform::ParagraphStyle style;
        // Values outside 0 through Natural leave the style's default alignment in place.
        if (auto alignment = decodeInteger(*paragraph, "alignment", 0, static_cast<long>(platform::TextAlignment::Natural)))
            style.alignment = static_cast<platform::TextAlignment>(*alignment);
        if (auto mode = decodeInteger(*paragraph, "lineBreakMode", 0, static_cast<long>(platform::LineBreakMode::TruncateMiddle)))
            style.lineBreakMode = static_cast<platform::LineBreakMode>(*mode);
        // The paragraph style is set whenever the object is present, even if both of its entries
        // failed, in which case it is the default style.
        attributes.paragraphStyle = style;
    }
    return attributes;
}

} // namespace

// The order red, green, blue, alpha is the order colorIn reads back.
Json encodeColor(const platform::Color& color) { return Json::array({ color.red, color.green, color.blue, color.alpha }); }

Json encodeFont(const platform::Font& font) { return { { "name", font.name() }, { "size", font.pointSize() } }; }

// The order x, y, width, height is the order decodeRect reads back.
Json encodeRect(const platform::Rect& rect) { return Json::array({ rect.x(), rect.y(), rect.width(), rect.height() }); }

Json encodeAttributedString(const platform::AttributedString& text)
{
    Json runs = Json::array();
    for (const auto& run : text.runs())
        runs.push_back({ { "start", run.start }, { "length", run.length }, { "attributes", encodeAttributes(run.attributes) } });
    return { { "string", text.string() }, { "runs", runs } };
}

std::optional<std::string> decodeText(const Json& archive, std::string_view key)
{
    const Json* value = member(archive, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<platform::Color> decodeColor(const Json& archive, std::string_view key) { return colorIn(member(archive, key)); }

std::optional<platform::Font> decodeFont(const Json& archive, std::string_view key) { return fontIn(member(archive, key)); }

std::optional<platform::Rect> decodeRect(const Json& archive, std::string_view key)
{
    auto r = numbersIn<4>(member(archive, key));
    // A negative width or height rejects the rectangle; a negative origin is allowed.
    if (!r || (*r)[2] < 0 || (*r)[3] < 0)
        return std::nullopt;
    return platform::Rect { (*r)[0], (*r)[1], (*r)[2], (*r)[3] };
}

std::optional<platform::AttributedString> decodeAttributedString(const Json& archive, std::string_view key)
{
    const Json* value = member(archive, key);
    // The value must be an object with a "string" text entry. If "runs" is missing, the plain text
    // comes back with no attributes.
    auto text = value ? decodeText(*value, "string") : std::nullopt;
    if (!text)
        return std::nullopt;
    platform::AttributedString decoded(*text);
    const Json* runs = member(*value, "runs");
    if (!runs || !runs->is_array())
        return decoded;
    for (const auto& run : *runs) {
        // Each bound must lie in 0 through the size. Example: for text of size 10, a start of 8
        // with a length of 5 passes both checks, but the sum of 13 drops the run.
        auto start = decodeInteger(run, "start", 0, static_cast<long>(text->size()));
        auto length = decodeInteger(run, "length", 0, static_cast<long>(text->size()));
        const Json* attributes = member(run, "attributes");
        // A run that does not fit the text is dropped rather than cut.
        if (!start || !length || !attributes || *start + *length > static_cast<long>(text->size()))
            continue;
        decoded.setAttributes(attributesIn(*attributes), static_cast<std::size_t>(*start), static_cast<std::size_t>(*length));
    }
    return decoded;
}

std::optional<double> decodeDouble(const Json& archive, std::string_view key)
{
    const Json* value = member(archive, key);
    return value ? numberIn(*value) : std::nullopt;
}

std::optional<long> decodeInteger(const Json& archive, std::string_view key, long minimum, long maximum)
{
    const Json* value = member(archive, key);
    // A number stored as floating point, such as 3.0, is not an integer here and counts as
    // missing.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // Unsigned values too large for long long are rejected before the signed read.
    if (value->is_number_unsigned() && value->get<unsigned long long>() > std::numeric_limits<long long>::max())
        return std::nullopt;
    auto number = value->get<long long>();
    // Comparing in long long keeps the range test exact before narrowing to long.
    if (number < minimum || number > maximum)
        return std::nullopt;
    return static_cast<long>(number);
}

} // namespace archive
