#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"
#include "whiteboard/MetalBase/KPColor.h"

#include <optional>

// One short segment of a stroke: where it runs, the size and spacing of the
// points stamped along it and, when it has one, its own colour (otherwise
// the strip's colour applies).
struct KPLine {
    platform::Point begin;
    platform::Point end;
    double pointSize { 0 };
    double pointStep { 0 };
    std::optional<KPColor> color;

    double segmentLength() const;
    double segmentAngle() const;

    // The saved record: "begin" and "end" in tenths, "size" and "step" in
    // tenths, "color" only when the segment has one. Raises
    // std::domain_error for values that cannot be saved.
    platform::Json encoded() const;
    // Raises DecodingError when "begin", "end", "size" or "step" is missing
    // or not made of integers; a bad "color" only leaves the colour out.
    static KPLine decoded(const platform::Json& record);
};
