#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <vector>

// Smooths a stroke: joins the midpoints of consecutive input points with
// quadratic Bezier pieces whose control points are the input points, each
// sampled about every 5 points of its length (at least twice).
class BezierGenerator {
public:
    enum class Style {
        Linear,
        Quadratic,
        Cubic,
    };

    // Only the quadratic style ever emits; the others only collect points.
    static std::int64_t pointsNeeded(Style style);

    BezierGenerator() = default;
    explicit BezierGenerator(platform::Point first) { m_points.push_back(first); }

    void startAt(platform::Point point);
    // The points to draw through, often none. A point equal to the last one
    // is ignored.
    std::vector<platform::Point> addPoint(platform::Point point);
    void reset();

    const std::vector<platform::Point>& points() const { return m_points; }
    void setPoints(std::vector<platform::Point> points) { m_points = std::move(points); }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    std::int64_t step() const { return m_step; }

private:
    std::vector<platform::Point> curvePoints() const;

    std::vector<platform::Point> m_points;
    Style m_style { Style::Quadratic };
    std::int64_t m_step { 0 };
};
