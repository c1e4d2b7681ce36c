#pragma once

#include "platform/foundation/Geometry.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/Brush/StrokeOutline.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class LineStrip;

// The outlines erasing tests, each tied to its stroke element by the
// element's identity rather than by a position in a parallel list, so the
// two stay paired whatever moves the element: undo, redo, clears, erasing
// another stroke, a document that replaces the list.
//
// Outlines are in the canvas's drawing coordinates (points, origin at its
// top-left), the coordinates of the strokes themselves, so they stay over
// their strokes when the canvas changes height.
class ElementOutlines {
public:
    // How a strip's saved segments map back to drawing coordinates: they
    // were stored as (point + offset) / scale.
    // Points: a thin stroke stays easy to point at.
    static constexpr double kSmallestReach = 3;

    struct Placement {
        double scale { 1 };
        platform::Point offset;
    };

    void pair(const std::shared_ptr<CanvasElement>& element, std::shared_ptr<StrokeOutline> outline);
    void forget(const CanvasElement& element);
    // The element's outline. A stroke that never had one (read from a
    // document) gets one made from its segments; other elements (pictures)
    // have none and cannot be hit.
    std::shared_ptr<StrokeOutline> outlineFor(const std::shared_ptr<CanvasElement>& element, const Placement& placement);
    // The position in `elements` of the topmost element whose outline holds
    // `point`, or whose path passes within half its width (and never less
    // than kSmallestReach) of it; -1 when none does.
    std::int64_t topmostAt(const CanvasData::ElementList& elements, platform::Point point, const Placement& placement);

    // The outline of a strip's segments: each run of joined segments is one
    // path, a segment of no length a dot.
    static std::shared_ptr<StrokeOutline> outlineOfStrip(const LineStrip& strip, const Placement& placement);
    // A short diagonal of `width` centred on `centre`: stroked with that
    // width it covers the round dot a tap stamps there.
    static void addDot(StrokeOutline& outline, platform::Point centre, double width);

private:
    struct Entry {
        std::weak_ptr<CanvasElement> element;
        std::shared_ptr<StrokeOutline> outline;
    };
    void dropGone();

    static constexpr std::size_t kSmallestSweep = 32;

    std::unordered_map<const CanvasElement*, Entry> m_entries;
    std::size_t m_sizeAfterSweep { kSmallestSweep };
};
