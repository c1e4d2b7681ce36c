#pragma once

#include "platform/foundation/Geometry.h"

#include <vector>

namespace platform {

// A vector outline in the coordinates of whoever draws it.
class Path {
public:
    enum class Verb { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        Verb verb;
        Point points[3];
    };

    void moveTo(Point point);
    void lineTo(Point point);
    void curveTo(Point control1, Point control2, Point end);
    void closePath();

    void addRect(const Rect& rect);
    // A rectangle whose corners are quarter ellipses of radii `rx` and `ry`
    // (clamped to half the sides).
    void addRoundedRect(const Rect& rect, double rx, double ry);
    void addEllipse(const Rect& rect);

    const std::vector<Element>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }
    Rect boundingBox() const;

private:
    std::vector<Element> m_elements;
};

} // namespace platform
