/*
 * Collects polylines of finite points, with their bounding box, and answers hit tests on them.
 * Until replaceByStrokedOutline is called, contains treats each subpath as a filled shape under
 * the non-zero rule. Afterwards it treats the path as a line m_lineWidth wide: one flat-ended
 * rectangle per segment plus a mitred or bevelled wedge at each corner. isNear instead measures
 * the distance to the polyline itself, in either mode.
 */
#include "whiteboard/Brush/StrokeOutline.h"

#include <algorithm>
#include <cmath>

using platform::Point;

namespace {

Point minus(Point a, Point b) { return { a.x - b.x, a.y - b.y }; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

Point unit(Point v)
{
    double length = std::hypot(v.x, v.y);
    return { v.x / length, v.y / length };
}

// Inside a convex polygon given in either winding, edges included.
bool insideConvex(const std::vector<Point>& polygon, Point p)
{
    bool positive = false;
    bool negative = false;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        // The point is inside unless one edge has it on one side and another edge has it on the
        // other; a zero cross product, meaning the point is on an edge, sets neither.
        double side = cross(minus(polygon[(i + 1) % polygon.size()], polygon[i]), minus(p, polygon[i]));
        positive |= side > 0;
        negative |= side < 0;
        if (positive && negative)
            return false;
    }
    return true;
}

// Non-zero winding number of a closed polygon around p.
int windingNumber(const std::vector<Point>& polygon, Point p)
{
    int winding = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        Point a = polygon[i];
        Point b = polygon[(i + 1) % polygon.size()];
        // An edge crossing the point's height upwards with the point on its left adds one; an edge
        // crossing downwards with the point on its right takes one away.
        if (a.y <= p.y) {
            if (b.y > p.y && cross(minus(b, a), minus(p, a)) > 0)
                ++winding;
        } else if (b.y <= p.y && cross(minus(b, a), minus(p, a)) < 0) {
            --winding;
        }
    }
    return winding;
}

} // namespace

void StrokeOutline::growBounds(Point point)
{
    // The first point sets all four limits, so the box never includes an unset origin.
    if (!m_hasPoints) {
        m_minX = m_maxX = point.x;
        m_minY = m_maxY = point.y;
        m_hasPoints = true;
        return;
    }
    m_minX = std::min(m_minX, point.x);
    m_maxX = std::max(m_maxX, point.x);
    m_minY = std::min(m_minY, point.y);
    m_maxY = std::max(m_maxY, point.y);
}

void StrokeOutline::moveTo(Point point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    m_subpaths.push_back({ { point } });
    growBounds(point);
}

void StrokeOutline::addLineTo(Point point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    if (m_subpaths.empty()) {
        moveTo(point);
        return;
    }
    auto& points = m_subpaths.back().points;
    // A line of no length adds nothing to the outline and has no direction
    // to join with.
    if (points.back() == point)
        return;
    // Skipping equal neighbours above also keeps every segment's length above zero, which
    // strokeContains divides by.
    points.push_back(point);
    growBounds(point);
}

void StrokeOutline::replaceByStrokedOutline() { m_stroked = true; }

bool StrokeOutline::isEmpty() const
{
    for (const auto& subpath : m_subpaths) {
        if (subpath.points.size() > 1)
            return false;
    }
    return true;
}

platform::Rect StrokeOutline::boundingBox() const
{
    // A stroked path made only of lone points has no box, while a filled one still reports its
    // points' extent.
    if (!m_hasPoints || (m_stroked && isEmpty()))
        return {};
    // A mitred corner reaches at most miter-limit half-widths from its point.
    double reach = m_stroked ? m_lineWidth / 2 * kMiterLimit : 0;
    return { m_minX - reach, m_minY - reach, m_maxX - m_minX + 2 * reach, m_maxY - m_minY + 2 * reach };
}

bool StrokeOutline::contains(Point point) const
{
    if (!m_hasPoints || !std::isfinite(point.x) || !std::isfinite(point.y))
        return false;
    double reach = m_stroked ? std::abs(m_lineWidth) / 2 * kMiterLimit : 0;
    if (point.x < m_minX - reach || point.x > m_maxX + reach || point.y < m_minY - reach || point.y > m_maxY + reach)
        return false;
    for (const auto& subpath : m_subpaths) {
        if (m_stroked ? strokeContains(subpath, point) : windingNumber(subpath.points, point) != 0)
            return true;
    }
    return false;
}

bool StrokeOutline::isNear(Point point, double reach) const
{
    if (!m_hasPoints || !std::isfinite(point.x) || !std::isfinite(point.y) || !(reach >= 0))
        return false;
    if (point.x < m_minX - reach || point.x > m_maxX + reach || point.y < m_minY - reach || point.y > m_maxY + reach)
        return false;
    for (const auto& subpath : m_subpaths) {
        const auto& p = subpath.points;
        if (p.size() == 1 && std::hypot(point.x - p[0].x, point.y - p[0].y) <= reach)
            return true;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            Point along = minus(p[i + 1], p[i]);
            // t is the point's projection onto the segment as a fraction, clamped to the segment.
            // Example: for a segment from (0,0) to (10,0), the point (12,3) gives t 1, nearest
            // (10,0) and a distance of 3.6.
            double t = std::clamp(dot(minus(point, p[i]), along) / dot(along, along), 0.0, 1.0);
            Point nearest { p[i].x + along.x * t, p[i].y + along.y * t };
            if (std::hypot(point.x - nearest.x, point.y - nearest.y) <= reach)
                return true;
        }
    }
    return false;
}

bool StrokeOutline::strokeContains(const Subpath& subpath, Point point) const
{
    const auto& p = subpath.points;
    double half = std::abs(m_lineWidth) / 2;
    if (half == 0)
        return false;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        Point along = minus(p[i + 1], p[i]);
        double length = std::hypot(along.x, along.y);
        Point offset = minus(point, p[i]);
        // t is the distance along the segment from its begin and distance is the perpendicular
        // one, so the test covers a rectangle with flat ends.
        double t = dot(offset, along) / length;
        double distance = std::abs(cross(along, offset)) / length;
        if (t >= 0 && t <= length && distance <= half)
            return true;
        // Each interior point also gets its corner wedge, joining segment i with segment i + 1.
        if (i + 2 < p.size() && joinContains(p[i], p[i + 1], p[i + 2], point))
            return true;
    }
    return false;
}

// The wedge outside the corner at `at` that the two segments' rectangles
// leave uncovered: mitred up to the limit, else bevelled.
bool StrokeOutline::joinContains(Point before, Point at, Point after, Point point) const
{
    Point d1 = unit(minus(at, before));
    Point d2 = unit(minus(after, at));
    double turn = cross(d1, d2);
    // A straight continuation or an exact reversal gives no wedge.
    if (turn == 0)
        return false;
    double half = std::abs(m_lineWidth) / 2;
    // The outer side is to the right of a left turn and to the left of a right turn.
    double side = turn > 0 ? -1 : 1;
    Point n1 { -d1.y * side * half, d1.x * side * half };
    Point n2 { -d2.y * side * half, d2.x * side * half };
    Point e1 { at.x + n1.x, at.y + n1.y };
    Point e2 { at.x + n2.x, at.y + n2.y };
    double cosine = std::clamp(dot(d1, d2), -1.0, 1.0);
    // halfTurnCosine is the cosine of half the turn, and the mitre tip lies half / halfTurnCosine
    // from the corner. Example: width 2 and the path (0,0), (10,0), (10,10) give n1 (0,-1), n2
    // (1,0), halfTurnCosine 0.707, reach 1.414 and tip (11,-1); the wedge is the square corner,
    // mitred when kMiterLimit is at least 1.414.
    double halfTurnCosine = std::sqrt((1 + cosine) / 2);
    if (halfTurnCosine > 0 && 1 / halfTurnCosine <= kMiterLimit) {
        Point bisector = unit({ n1.x + n2.x, n1.y + n2.y });
        double reach = half / halfTurnCosine;
        Point tip { at.x + bisector.x * reach, at.y + bisector.y * reach };
        return insideConvex({ at, e1, tip, e2 }, point);
    }
    return insideConvex({ at, e1, e2 }, point);
}
