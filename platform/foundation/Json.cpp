/*
 * Helpers that read loosely typed JSON values and text into strings and numbers without throwing,
 * plus a depth-limited parser and lenient serialisers. isMissing and its text forms share one rule
 * for what counts as absent. leadingInteger backs both integer readers, while textOf and int64Of
 * convert whatever JSON type arrives. parseJson refuses input nested past kMaxJsonDepth during
 * parsing by throwing from its callback.
 */
#include "platform/foundation/Json.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace platform {

bool isMissing(const Json* value)
{
    if (!value || value->is_null())
        return true;
    // A string counts as missing when it is empty or exactly "<null>"; any other type, including 0
    // and false, is present.
    if (value->is_string())
        return isMissingText(std::string_view(value->get_ref<const std::string&>()));
    return false;
}

bool isMissingText(std::string_view text) { return text.empty() || text == "<null>"; }

bool isMissingOptionalText(const std::optional<std::string>& text)
{
    return !text || isMissingText(std::string_view(*text));
}

namespace {

// Parses sign and digits after optional leading white space; saturates.
template<typename Int>
Int leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr Int max = std::numeric_limits<Int>::max();
    constexpr Int min = std::numeric_limits<Int>::min();
    Int value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        if (negative) {
            // Checks that value*10 - digit stays at or above min before computing it; integer
            // division truncates towards zero, so (min + digit) / 10 is the smallest value still
            // allowed. Accumulating downwards lets "-2147483648" reach the int32 minimum, which
            // has no positive counterpart.
            if (value < (min + digit) / 10)
                return min;
            value = value * 10 - digit;
        } else {
            // The same guard upwards: with int32 max 2147483647 and value 214748364, digit 8 gives
            // (2147483647 - 8) / 10 = 214748363, so the result saturates to max.
            if (value > (max - digit) / 10)
                return max;
            value = value * 10 + digit;
        }
    }
    return value;
}

} // namespace

std::int32_t leadingInt32(std::string_view text) { return leadingInteger<std::int32_t>(text); }
std::int64_t leadingInt64(std::string_view text) { return leadingInteger<std::int64_t>(text); }

double leadingDouble(std::string_view text)
{
    // strtod needs a NUL-terminated string, which a string_view does not promise, hence the copy.
    // No digits parsed, or an infinite or NaN result, yields 0.
    std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value))
        return 0;
    return value;
}

std::optional<std::string> textOf(const Json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_number_integer() || value->is_number_unsigned() || value->is_boolean())
        return value->dump();
    if (value->is_number_float()) {
        double d = value->get<double>();
        // Integral floats below 1e15 print without a fraction, so 3.0 reads as "3"; larger or
        // fractional ones keep the JSON spelling.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return std::to_string(static_cast<long long>(d));
        return value->dump();
    }
    return value->dump();
}

std::optional<std::string> textAt(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return textOf(&*it);
}

std::int64_t int64Of(const Json* value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(u);
    }
    if (value->is_number_float()) {
        double d = value->get<double>();
        if (!std::isfinite(d))
            return 0;
        // Values from ±9.2e18 outward clamp to the int64 limits, so the cast below only ever sees
        // a double inside the int64 range.
        if (d >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string())
        return leadingInt64(value->get_ref<const std::string&>());
    return 0;
}

namespace {

struct TooDeep { };

} // namespace

std::optional<Json> parseJson(std::string_view text)
{
    // Everything that later walks a value (redaction, dumping, record
    // mapping) recurses, so a deep value is refused here, while it is built,
    // before it can overflow the stack anywhere else.
    auto limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= kMaxJsonDepth)
            throw TooDeep {};
        return true;
    };
    try {
        // The false argument turns off parse exceptions, so a syntax error comes back as a
        // discarded value; only TooDeep escapes the callback.
        Json parsed = Json::parse(text.begin(), text.end(), limitDepth, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return parsed;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

// The replace handler substitutes invalid UTF-8 in strings instead of throwing during the dump.
std::string compactJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string prettyJson(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

} // namespace platform
