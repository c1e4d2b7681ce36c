/*
 * Implements the built-in shader functions in C++, with a registry that finds them by name. Vertex
 * functions read fixed-layout structs from the bound buffer slots, scroll and transform the
 * position, and pass on colour, size, angle or texture coordinate. Fragment functions turn their
 * input into a colour or return nullopt for no colour. The registry is built once, on first use,
 * and both public lookups read from it.
 */
#include "platform/gpu/EngineShaders.h"

#include "platform/gpu/BlendState.h"
#include "platform/gpu/Texture.h"

#include <cmath>
#include <cstring>
#include <map>

namespace platform::gpu {

namespace {

// Byte layout of one point in slot 0. Two 16-byte Float4s are followed by angle and size, and
// Float4's 16-byte alignment pads the struct to 48. The static_assert keeps that stride fixed.
struct PointInput {
    Float4 position;
    Float4 color;
    float angle;
    float size;
};
static_assert(sizeof(PointInput) == 48);

// One quad corner: a 16-byte position and an 8-byte texture coordinate, padded to 32 by the Float4
// alignment.
struct CornerInput {
    Float4 position;
    Float2 texCoord;
};
static_assert(sizeof(CornerInput) == 32);

// Column-major order: the element at row r, column c is m[c * 4 + r].
struct MatrixInput {
    float m[16];
};

// Offset (8 bytes) plus scale (4 bytes), padded to 16 by Float2's 8-byte alignment.
struct TransformInput {
    Float2 offset;
    float scale;
};
static_assert(sizeof(TransformInput) == 16);

// Multiplies the column-major matrix by p. For example, an identity matrix with m[12] = 2 moves
// (1, 0, 0, 1) to (3, 0, 0, 1).
Float4 transformed(const MatrixInput& matrix, const Float4& p)
{
    const float* m = matrix.m;
    return {
        m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w,
        m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w,
        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w,
        m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w,
    };
}

// Only x and y move; z and w pass through. For example, offset (10, 0) with scale 2 sends x = 15
// to (15 − 10) × 2 = 10.
Float4 scrolled(const TransformInput& t, Float4 p)
{
    p.x = (p.x - t.offset.x) * t.scale;
    p.y = (p.y - t.offset.y) * t.scale;
    return p;
}

// Maps a 0...1 coordinate to a texel index by truncation, clamped to the extent, which must be
// non-zero. With extent 4, 0.3 gives 1, 1.0 gives 3, and a negative or NaN coordinate gives 0.
std::size_t nearestIndex(float coordinate, std::size_t extent)
{
    float scaled = coordinate * static_cast<float>(extent);
    if (!(scaled >= 0.0f))
        return 0;
    if (scaled >= static_cast<float>(extent))
        return extent - 1;
    return static_cast<std::size_t>(scaled);
}

// Bilinear alpha of a texture at (u, v), texel centres at half steps, with
// transparent texels all around the edge.
float sampledAlpha(const Texture& texture, float u, float v)
{
    // Shifting by half a texel puts whole-number x and y on texel centres. For example, u = 0.5 on
    // a 4-wide texture gives x = 1.5, halfway between texels 1 and 2.
    float x = u * static_cast<float>(texture.width()) - 0.5f;
    float y = v * static_cast<float>(texture.height()) - 0.5f;
    // Outside the open range (−1, extent) all four neighbours lie beyond the edge, so the result
    // is 0. Because the test is negated, NaN coordinates also give 0.
    if (!(x > -1.0f && y > -1.0f && x < static_cast<float>(texture.width())
            && y < static_cast<float>(texture.height())))
        return 0.0f;
    float fx = std::floor(x);
    float fy = std::floor(y);
    float ax = x - fx;
    float ay = y - fy;
    // x0 or y0 may be −1 here. alphaAt counts such neighbours as transparent, so the edge blends
    // toward 0 instead of repeating the border texel.
    long x0 = static_cast<long>(fx);
    long y0 = static_cast<long>(fy);
    auto alphaAt = [&](long px, long py) {
        if (px < 0 || py < 0 || px >= static_cast<long>(texture.width()) || py >= static_cast<long>(texture.height()))
            return 0.0f;
        return componentTable()[Texture::alphaOf(texture.pixel(static_cast<std::size_t>(px), static_cast<std::size_t>(py)))];
    };
    // Interpolates along x in both rows, then along y. For example, ax = 0.25 and ay = 0, with
    // alpha 1 at x0 and 0 at x0 + 1, give 0.75.
    float top = alphaAt(x0, y0) * (1.0f - ax) + alphaAt(x0 + 1, y0) * ax;
    float bottom = alphaAt(x0, y0 + 1) * (1.0f - ax) + alphaAt(x0 + 1, y0 + 1) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

// Stores the name that the registry and Library use to find the function; the stage comes from the
// base class.
class NamedVertexFunction : public VertexFunction {
public:
    explicit NamedVertexFunction(std::string name)
        : m_name(std::move(name))
    {
    }
    const std::string& name() const override { return m_name; }

private:
    std::string m_name;
};

class NamedFragmentFunction : public FragmentFunction {
public:
    explicit NamedFragmentFunction(std::string name)
        : m_name(std::move(name))
    {
    }
    const std::string& name() const override { return m_name; }

private:
    std::string m_name;
};

class PointVertex final : public NamedVertexFunction {
public:
    PointVertex()
        : NamedVertexFunction("vertex_point_func")
    {
    }
    std::optional<VertexOutput> run(std::size_t vertexID, const ShaderArguments& arguments) const override
    {
        // Slot 0 is indexed by vertexID with a 48-byte stride, while the matrix and transform are
        // read at index 0 with stride 0. If any of the three reads is empty, the function returns
        // nullopt.
        auto point = arguments.read<PointInput>(0, vertexID, sizeof(PointInput));
        auto matrix = arguments.read<MatrixInput>(1, 0, 0);
        auto transform = arguments.read<TransformInput>(2, 0, 0);
        if (!point || !matrix || !transform)
            return std::nullopt;
        return output(*point, *matrix, *transform);
    }

    // Batch form of run. It writes outputs from out[0] onward and returns how many it wrote, as
    // counted by readableCount. It returns 0 when the matrix or transform cannot be read.
    std::size_t runMany(std::size_t first, std::size_t count, const ShaderArguments& arguments, VertexOutput* out) const override
    {
        auto matrix = arguments.read<MatrixInput>(1, 0, 0);
        auto transform = arguments.read<TransformInput>(2, 0, 0);
        if (!matrix || !transform)
            return 0;
        // The points wholly within the bound bytes are read in one pass.
        std::size_t readable = arguments.readableCount<PointInput>(0, first, count, sizeof(PointInput));
        const std::byte* bytes = arguments.bytes(0);
        for (std::size_t n = 0; n < readable; ++n) {
            PointInput point;
            // Copying into a local avoids depending on the alignment of the bound bytes, since
            // PointInput needs 16-byte alignment.
            std::memcpy(&point, bytes + (first + n) * sizeof(PointInput), sizeof(PointInput));
            out[n] = output(point, *matrix, *transform);
        }
        return readable;
    }

private:
    static VertexOutput output(const PointInput& point, const MatrixInput& matrix, const TransformInput& transform)
    {
        VertexOutput out;
        // The scroll comes first, so offset and scale work in the points' own coordinates before
        // the matrix applies.
        out.position = transformed(matrix, scrolled(transform, point.position));
        out.pointSize = point.size;
        out.color = point.color;
        out.angle = point.angle;
        return out;
    }
};

class CornerVertex final : public NamedVertexFunction {
public:
    // `scrolls` decides whether slot 2's transform is applied. It is the only difference between
    // vertex_render_target and vertex_printer_func.
    CornerVertex(std::string name, bool scrolls)
        : NamedVertexFunction(std::move(name))
        , m_scrolls(scrolls)
    {
    }
    std::optional<VertexOutput> run(std::size_t vertexID, const ShaderArguments& arguments) const override
    {
        auto corner = arguments.read<CornerInput>(0, vertexID, sizeof(CornerInput));
        auto matrix = arguments.read<MatrixInput>(1, 0, 0);
        if (!corner || !matrix)
            return std::nullopt;
        Float4 position = corner->position;
        if (m_scrolls) {
            // Slot 2 is read only when scrolling, so the non-scrolling function needs nothing
            // bound there.
            auto transform = arguments.read<TransformInput>(2, 0, 0);
            if (!transform)
                return std::nullopt;
            position = scrolled(*transform, position);
        }
        VertexOutput out;
        out.position = transformed(*matrix, position);
        out.texCoord = corner->texCoord;
        return out;
    }

private:
    bool m_scrolls { false };
};

class SolidDotFragment final : public NamedFragmentFunction {
public:
    SolidDotFragment()
        : NamedFragmentFunction("fragment_point_func_without_texture")
    {
    }
    std::optional<Float4> run(const FragmentInput& input) const override
    {
        // Outside the sprite's disc, as insideDot decides, no colour is returned; inside it, the
        // colour is flat.
        if (!insideDot(input.pointCoord))
            return std::nullopt;
        return input.vertex.color;
    }
    FragmentShape shape() const override { return FragmentShape::SolidDot; }
};

class TexturedDotFragment final : public NamedFragmentFunction {
public:
    TexturedDotFragment()
        : NamedFragmentFunction("fragment_point_func")
    {
    }
    std::optional<Float4> run(const FragmentInput& input) const override
    {
        // Without a bound texture no colour is returned anywhere on the sprite, rather than the
        // sprite being drawn flat.
        if (!input.texture0)
            return std::nullopt;
        // Rotates the sprite coordinate by the angle about (0.5, 0.5). For example, an angle of
        // π/2 sends pointCoord (1, 0.5) to (u, v) = (0.5, 1).
        float c = std::cos(input.vertex.angle);
        float s = std::sin(input.vertex.angle);
        float dx = input.pointCoord.x - 0.5f;
        float dy = input.pointCoord.y - 0.5f;
        float u = 0.5f + dx * c - dy * s;
        float v = 0.5f + dx * s + dy * c;
        Float4 color = input.vertex.color;
        // Only alpha is scaled, so RGB stays the point's colour. Sprite corners that turn outside
        // the texture get alpha 0.
        color.w *= sampledAlpha(*input.texture0, u, v);
        return color;
    }
};

class TexelCopyFragment final : public NamedFragmentFunction {
public:
    TexelCopyFragment()
        : NamedFragmentFunction("fragment_render_target")
    {
    }
    std::optional<Float4> run(const FragmentInput& input) const override
    {
        const Texture* texture = input.texture0;
        // An absent or empty texture gives no colour, which also keeps nearestIndex away from a
        // zero extent.
        if (!texture || !texture->width() || !texture->height())
            return std::nullopt;
        std::size_t x = nearestIndex(input.texCoord.x, texture->width());
        std::size_t y = nearestIndex(input.texCoord.y, texture->height());
        return loadPixel(texture->pixel(x, y));
    }
    FragmentShape shape() const override { return FragmentShape::NearestTexelCopy; }
};

const std::map<std::string, std::shared_ptr<const ShaderFunction>>& registry()
{
    // The table is made once, on the first call, under thread-safe static initialisation, and it
    // is kept for the rest of the program.
    static const auto* functions = [] {
        auto* table = new std::map<std::string, std::shared_ptr<const ShaderFunction>>;
        // Entries are keyed by each function's own name, so a repeated name would replace the
        // earlier entry.
        auto add = [table](std::shared_ptr<const ShaderFunction> function) { (*table)[function->name()] = function; };
        add(std::make_shared<PointVertex>());
        // These two CornerVertex instances differ only in name and in whether they scroll.
        add(std::make_shared<CornerVertex>("vertex_render_target", false));
        add(std::make_shared<CornerVertex>("vertex_printer_func", true));
        add(std::make_shared<SolidDotFragment>());
        add(std::make_shared<TexturedDotFragment>());
        add(std::make_shared<TexelCopyFragment>());
        return table;
    }();
    return *functions;
}

} // namespace

// An unknown name gives null.
std::shared_ptr<const ShaderFunction> builtInShaderFunction(const std::string& name)
{
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

const std::vector<std::string>& builtInShaderFunctionNames()
{
    // The list is built once from the registry, so the names come in std::map's sorted order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& [name, function] : registry())
            list.push_back(name);
        return list;
    }();
    return names;
}

} // namespace platform::gpu
