/*
 * Turns a stroke segment into its saved JSON record and back, and measures it. Coordinates, size
 * and step are saved as integer tenths. Decoding goes through the local helpers, which raise
 * DecodingError naming the key that is missing or of the wrong type; a colour that is absent or
 * not text is simply left out.
 */
#include "whiteboard/Brush/KPLine.h"

#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/MetalBase/PointMath.h"

#include <cmath>

namespace {

// Every required key passes through this check. A record that is not an object fails here as
// missing the key, not with a message of its own.
const platform::Json& required(const platform::Json& record, const char* key)
{
    if (!record.is_object() || !record.contains(key))
        throw DecodingError(std::string("the line has no \"") + key + "\"");
    return record[key];
}

std::int64_t integerAt(const platform::Json& record, const char* key)
{
    const auto& value = required(record, key);
    if (!value.is_number_integer())
        throw DecodingError(std::string("the line's \"") + key + "\" is not an integer");
    return value.get<std::int64_t>();
}

platform::Point pointAt(const platform::Json& record, const char* key)
{
    const auto& value = required(record, key);
    if (!value.is_array())
        throw DecodingError(std::string("the line's \"") + key + "\" is not a list");
    // Every element is checked before pointFromTenths turns the integers into a point, so a list
    // mixing numbers and text fails as a whole.
    std::vector<std::int64_t> tenths;
    for (const auto& element : value) {
        if (!element.is_number_integer())
            throw DecodingError(std::string("the line's \"") + key + "\" holds something other than integers");
        tenths.push_back(element.get<std::int64_t>());
    }
    return pointFromTenths(tenths);
}

} // namespace

double KPLine::segmentLength() const
{
    double dx = begin.x - end.x;
    double dy = begin.y - end.y;
    return std::sqrt(dx * dx + dy * dy);
}

double KPLine::segmentAngle() const { return directionAngle(begin, end); }

platform::Json KPLine::encoded() const
{
    auto b = tenthsFromPoint(begin);
    auto e = tenthsFromPoint(end);
    platform::Json record = {
        { "begin", { b[0], b[1] } },
        { "end", { e[0], e[1] } },
        { "size", tenthsFromValue(pointSize) },
        { "step", tenthsFromValue(pointStep) },
    };
    if (color)
        record["color"] = color->encoded();
    return record;
}

KPLine KPLine::decoded(const platform::Json& record)
{
    KPLine line;
    line.begin = pointAt(record, "begin");
    line.end = pointAt(record, "end");
    // Saved tenths go back to points: a saved size of 25 becomes 2.5.
    line.pointSize = static_cast<double>(integerAt(record, "size")) / 10;
    line.pointStep = static_cast<double>(integerAt(record, "step")) / 10;
    if (record.contains("color") && record["color"].is_string())
        line.color = KPColor::decoded(record["color"].get<std::string>());
    return line;
}
