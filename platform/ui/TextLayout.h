#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/AttributedString.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Text broken into lines and runs by the current text engine.
struct TextLayout {
    struct Run {
        std::string text;
        Font font;
        Color color;
        std::optional<Color> background;
        double x { 0 };
        double width { 0 };
    };
    struct Line {
        std::vector<Run> runs;
        double x { 0 };
        double top { 0 };
        double width { 0 };
        double ascent { 0 };
        double descent { 0 };
        double leading { 0 };
        double height() const { return ascent + descent + leading; }
        double baseline() const { return top + ascent; }
    };
    std::vector<Line> lines;
    double width { 0 };
    double height { 0 };

    // Lays `text` out. With StringDrawing::UsesLineFragmentOrigin the text
    // breaks into lines (at line breaks, and at `width` for the wrapping
    // modes; a 0 width is unbounded) and stops at `maxHeight` (0: no limit).
    // Without it the text is one line. Truncating modes cut the line at
    // `width` with an ellipsis; alignment places lines within `width`.
    static TextLayout make(const AttributedString& text, double width, double maxHeight, unsigned options);
};

// The rectangle `text` takes within `size` (a 0 side is unbounded): from the
// top left with UsesLineFragmentOrigin; otherwise a single line whose origin
// is the baseline, so y is minus the descent.
Rect boundingRectForText(const AttributedString& text, Size size, unsigned options);
// The size of `text` laid out in lines without a width limit.
Size sizeOfText(const AttributedString& text);
Size measureSingleLine(const std::string& text, const Font& font);

} // namespace platform
