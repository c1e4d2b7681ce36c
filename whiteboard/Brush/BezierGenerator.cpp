/*
 * Turns a stream of input points into sample points along quadratic Bezier pieces. addPoint drops
 * repeats and collects points until the style's count is reached, then advances m_step and samples
 * one piece per new point. Calling startAt or reset puts m_step back to 0, so the first piece is
 * built again.
 */
#include "whiteboard/Brush/BezierGenerator.h"

#include "whiteboard/MetalBase/PointMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

using platform::Point;

std::int64_t BezierGenerator::pointsNeeded(Style style)
{
    // Linear and Cubic need more points than a vector can hold, so addPoint never gets to
    // curvePoints for them.
    return style == Style::Quadratic ? 3 : std::numeric_limits<std::int64_t>::max();
}

void BezierGenerator::startAt(Point point)
{
    m_step = 0;
    m_points = { point };
}

std::vector<Point> BezierGenerator::addPoint(Point point)
{
    if (!m_points.empty() && m_points.back() == point)
        return {};
    m_points.push_back(point);
    if (static_cast<std::int64_t>(m_points.size()) < pointsNeeded(m_style))
        return {};
    ++m_step;
    return curvePoints();
}

void BezierGenerator::reset()
{
    m_step = 0;
    m_points.clear();
}

std::vector<Point> BezierGenerator::curvePoints() const
{
    auto k = static_cast<std::size_t>(m_step);
    const auto& p = m_points;
    // The first piece (k 1) starts at the first input point rather than at a midpoint, so the
    // stroke begins where the user pressed. Later pieces run from midpoint to midpoint with p[k]
    // as the control point, so neighbouring pieces meet at shared endpoints.
    Point end = midpoint(p[k], p[k + 1]);
    Point begin = k == 1 ? p[0] : midpoint(p[k - 1], p[k]);
    Point control = k == 1 ? midpoint(midpoint(p[0], p[1]), p[1]) : p[k];

    // Mouse positions are window coordinates, so the length is modest; the
    // cap only keeps a nonsensical input from allocating without bound.
    double pieces = std::trunc(distanceBetween(end, begin) / 5);
    // The count comes from the chord, not the arc. A chord of 23 gives trunc(4.6) = 4, so t is 0,
    // 0.25, 0.5, 0.75 and then end follows: five points. A chord under 10, or one that is NaN or
    // infinite, still gives two pieces.
    auto n = static_cast<std::int64_t>(std::clamp(std::isfinite(pieces) ? pieces : 2.0, 2.0, 1e6));
    std::vector<Point> result;
    result.reserve(static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(n);
        double a = (1 - t) * (1 - t);
        double b = 2 * (1 - t) * t;
        double c = t * t;
        result.push_back({ a * begin.x + b * control.x + c * end.x, a * begin.y + b * control.y + c * end.y });
    }
    result.push_back(end);
    return result;
}
