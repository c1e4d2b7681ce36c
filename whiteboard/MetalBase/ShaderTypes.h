#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstddef>
#include <vector>

class KPColor;

// The values the engine's shaders read from GPU buffers. Their byte layouts
// are what the shader functions expect, so they are checked here. They live
// in a namespace of their own: `Point` here is a brush dab, not a position.
namespace shader {

// A corner of a textured quad: position (x, y, 0, 1) in drawable pixels with
// the origin at the top-left, texture coordinate with (0, 0) at the
// texture's top-left.
struct Vertex {
    platform::gpu::Float4 position;
    platform::gpu::Float2 textCoord;

    Vertex() = default;
    Vertex(double x, double y, double u, double v)
        : position { static_cast<float>(x), static_cast<float>(y), 0, 1 }
        , textCoord { static_cast<float>(u), static_cast<float>(v) }
    {
    }
};
static_assert(offsetof(Vertex, position) == 0 && offsetof(Vertex, textCoord) == 16);
static_assert(sizeof(Vertex) == 32, "a vertex array has a stride of 32 bytes");

// One stamped brush point: position in drawable pixels, colour (red, green,
// blue, alpha), rotation in radians and size in pixels.
struct Point {
    platform::gpu::Float4 position;
    platform::gpu::Float4 color;
    float angle { 0 };
    float size { 0 };

    Point() = default;
    Point(double x, double y, const KPColor& color, double size, double angle);
};
static_assert(offsetof(Point, position) == 0 && offsetof(Point, color) == 16 && offsetof(Point, angle) == 32
    && offsetof(Point, size) == 36);
static_assert(sizeof(Point) == 48, "a point array has a stride of 48 bytes");

// How a render target scrolls: offset in pixels and a scale factor.
struct ScrollingTransform {
    platform::gpu::Float2 offset;
    float scale { 1 };

    ScrollingTransform() = default;
    ScrollingTransform(double offsetX, double offsetY, double scale)
        : offset { static_cast<float>(offsetX), static_cast<float>(offsetY) }
        , scale(static_cast<float>(scale))
    {
    }
};
static_assert(offsetof(ScrollingTransform, offset) == 0 && offsetof(ScrollingTransform, scale) == 8);
static_assert(sizeof(ScrollingTransform) == 16, "a transform buffer is 16 bytes long");

// Declared for the shaders' sake; nothing fills them.
struct Uniforms {
    std::vector<float> scaleMatrix;
};

struct ColorBuffer {
    platform::gpu::Float4 color;
};

} // namespace shader
