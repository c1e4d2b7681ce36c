#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"

#include <memory>
#include <optional>
#include <vector>

class Chartlet;
class LineStrip;

// What a saved whiteboard holds (the document's "content" file): the strokes
// and the pictures in the order they were saved, and for a scrollable canvas
// the size of its content.
struct CanvasContent {
    std::optional<platform::Size> size;
    std::vector<std::shared_ptr<LineStrip>> lineStrips;
    std::vector<std::shared_ptr<Chartlet>> chartlets;

    // "size" as [width, height] in plain numbers, only when there is one;
    // "lineStrips" and "chartlets" always, in list order.
    platform::Json encoded() const;
    // Raises DecodingError when "lineStrips" or "chartlets" is missing or
    // not a list, one of their records cannot be decoded, or "size" is
    // neither absent, null nor a list of two numbers.
    static CanvasContent decoded(const platform::Json& record);
};
