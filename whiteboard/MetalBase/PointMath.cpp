/*
 * Plain value helpers for 2-D points and scalars: arithmetic, distance and direction, rotation
 * about an anchor, clamping, packing into GPU float vectors, and a round trip through integer
 * tenths for saving. Each function takes and returns values and keeps no state, so any call order
 * works.
 */
#include "whiteboard/MetalBase/PointMath.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

using platform::Point;

Point midpoint(Point a, Point b) { return { (a.x + b.x) * 0.5, (a.y + b.y) * 0.5 }; }

double distanceBetween(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

double directionAngle(Point from, Point to)
{
    double dx = to.x - from.x;
    double dy = to.y - from.y;
    // A horizontal direction takes this branch so that leftwards is +pi. Through atan2 it would be
    // -pi, since atan2(+0, -3) is +pi and the result is negated.
    if (dy == 0)
        return dx >= 0 ? 0.0 : std::numbers::pi;
    // Pointing straight down, from (0, 0) to (0, 5), gives atan2(5, 0) = pi/2, so -pi/2. The float
    // casts make the result single precision.
    return static_cast<double>(-std::atan2(static_cast<float>(dy), static_cast<float>(dx)));
}

Point rotatedAbout(Point p, Point anchor, double angle)
{
    double dx = p.x - anchor.x;
    double dy = p.y - anchor.y;
    double c = std::cos(angle);
    double s = std::sin(angle);
    // With dx = 1, dy = 0 and angle pi/2, c is 0 and s is 1, so the point lands at (anchor.x,
    // anchor.y - 1), one unit above the anchor when y grows downwards.
    return { anchor.x + dx * c + dy * s, anchor.y + dy * c - dx * s };
}

Point addPoints(Point a, Point b) { return { a.x + b.x, a.y + b.y }; }
Point subtractPoints(Point a, Point b) { return { a.x - b.x, a.y - b.y }; }
Point scaledPoint(Point a, double factor) { return { a.x * factor, a.y * factor }; }
Point dividedPoint(Point a, double divisor) { return { a.x / divisor, a.y / divisor }; }

double clampedValue(double value, double minimum, double maximum)
{
    // The maximum is tested first. With minimum 5 and maximum 3, a value of 4 gives 3 and a value
    // of 2 gives 5.
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    return value;
}

Point clampedPoint(Point p, Point minimum, Point maximum)
{
    return { clampedValue(p.x, minimum.x, maximum.x), clampedValue(p.y, minimum.y, maximum.y) };
}

platform::gpu::Float4 float4Of(Point p, double z, double w)
{
    return { static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(z), static_cast<float>(w) };
}

platform::gpu::Float2 float2Of(Point p) { return { static_cast<float>(p.x), static_cast<float>(p.y) }; }

std::int64_t tenthsFromValue(double value)
{
    // For example, 12.37 becomes 123 and -0.05 becomes 0. A value whose product with 10 overflows
    // becomes infinite and fails the finiteness test below.
    double tenths = std::trunc(value * 10);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // -2^63 itself fits int64, so only values below it are rejected.
    if (!std::isfinite(tenths) || tenths >= limit || tenths < -limit)
        throw std::domain_error("a coordinate cannot be saved in tenths");
    return static_cast<std::int64_t>(tenths);
}

std::array<std::int64_t, 2> tenthsFromPoint(Point p) { return { tenthsFromValue(p.x), tenthsFromValue(p.y) }; }

Point pointFromTenths(const std::vector<std::int64_t>& tenths)
{
    if (tenths.empty())
        return {};
    // Elements between the first and the last are ignored; {123, -45} gives (12.3, -4.5).
    return { static_cast<double>(tenths.front()) / 10, static_cast<double>(tenths.back()) / 10 };
}
