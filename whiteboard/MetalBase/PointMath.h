#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/gpu/GpuTypes.h"

#include <array>
#include <cstdint>
#include <vector>

// Point arithmetic the engine shares: the smoother, the brush, line segments,
// render targets and chartlets.

platform::Point midpoint(platform::Point a, platform::Point b);
double distanceBetween(platform::Point a, platform::Point b);
// The direction from a to b as the engine measures it (y grows downwards):
// 0 or pi for a horizontal direction, else -atan2(dy, dx) in single precision.
double directionAngle(platform::Point from, platform::Point to);
// p turned about `anchor` by `angle`.
platform::Point rotatedAbout(platform::Point p, platform::Point anchor, double angle);

platform::Point addPoints(platform::Point a, platform::Point b);
platform::Point subtractPoints(platform::Point a, platform::Point b);
platform::Point scaledPoint(platform::Point a, double factor);
platform::Point dividedPoint(platform::Point a, double divisor);

// The maximum when the value exceeds it, else the minimum when the value is
// below it, else the value.
double clampedValue(double value, double minimum, double maximum);
platform::Point clampedPoint(platform::Point p, platform::Point minimum, platform::Point maximum);

platform::gpu::Float4 float4Of(platform::Point p, double z = 0, double w = 1);
platform::gpu::Float2 float2Of(platform::Point p);

// The saved form of points and sizes: tenths cut toward zero. Raises
// std::domain_error for a coordinate that is not finite or whose tenths do
// not fit 64 bits, so a bad value fails the save instead of being garbled.
std::array<std::int64_t, 2> tenthsFromPoint(platform::Point p);
std::int64_t tenthsFromValue(double value);
// (first / 10, last / 10); an empty list is (0, 0), one element gives both.
platform::Point pointFromTenths(const std::vector<std::int64_t>& tenths);
