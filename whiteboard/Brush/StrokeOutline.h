#pragma once

#include "platform/foundation/Geometry.h"

#include <vector>

// The outline a finished stroke keeps so that erasing can find the stroke
// under the pointer: the path of the stroke's raw mouse positions (in the
// canvas's own coordinates, points, origin at the bottom-left) which, at the
// stroke's end, is replaced by the area it covers when stroked with the
// stroke's line width (butt caps, mitred joins up to a miter limit of 10,
// bevelled beyond). Only the path is kept, never a bitmap.
class StrokeOutline {
public:
    static constexpr double kMiterLimit = 10;

    explicit StrokeOutline(double lineWidth = 1)
        : m_lineWidth(lineWidth)
    {
    }

    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }
    // Starts a new subpath at `point`.
    void moveTo(platform::Point point);
    // Adds a straight line from the last point; starts a subpath when there is none.
    void addLineTo(platform::Point point);
    // From now on the outline is the stroked area of the path.
    void replaceByStrokedOutline();
    bool isStroked() const { return m_stroked; }

    // Whether the point lies inside the outline under the non-zero winding
    // rule: inside the stroked area once stroked, else inside the area the
    // path's subpaths enclose.
    bool contains(platform::Point point) const;
    // Whether the point lies within `reach` of the path itself (its
    // segments, and the lone points of subpaths without one). A straight
    // stroke encloses no area, so this is what finds a thin stroke.
    bool isNear(platform::Point point, double reach) const;
    // The smallest rectangle around the outline; empty for an empty outline.
    platform::Rect boundingBox() const;
    bool isEmpty() const;

private:
    struct Subpath {
        std::vector<platform::Point> points;
    };
    bool strokeContains(const Subpath& subpath, platform::Point point) const;
    bool joinContains(platform::Point before, platform::Point at, platform::Point after, platform::Point point) const;
    void growBounds(platform::Point point);

    double m_lineWidth { 1 };
    std::vector<Subpath> m_subpaths;
    bool m_stroked { false };
    // Bounds of the path's points; the stroked area reaches further by the
    // miter allowance below.
    double m_minX { 0 };
    double m_minY { 0 };
    double m_maxX { 0 };
    double m_maxY { 0 };
    bool m_hasPoints { false };
};
