#pragma once

#include "platform/gpu/GpuTypes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace platform::gpu {

class Texture;

enum class ShaderStage {
    Vertex,
    Fragment,
};

// The buffers a draw bound, as the vertex stage sees them: each slot is the
// bytes from the bound offset to the buffer's end.
class ShaderArguments {
public:
    struct Slot {
        const std::byte* bytes { nullptr };
        std::size_t length { 0 };
    };

    void bind(std::size_t index, const std::byte* bytes, std::size_t length)
    {
        if (index < m_slots.size())
            m_slots[index] = { bytes, length };
    }

    // Element `element` of an array of T laid out `stride` bytes apart, or
    // nothing when it lies (partly) outside the bound bytes.
    template<typename T>
    std::optional<T> read(std::size_t index, std::size_t element, std::size_t stride) const
    {
        if (index >= m_slots.size() || !m_slots[index].bytes)
            return std::nullopt;
        const Slot& slot = m_slots[index];
        if (stride != 0 && element > (slot.length / stride))
            return std::nullopt;
        std::size_t offset = element * stride;
        if (offset > slot.length || sizeof(T) > slot.length - offset)
            return std::nullopt;
        T value;
        std::memcpy(&value, slot.bytes + offset, sizeof(T));
        return value;
    }

    // How many of the elements first, first + 1, ... (at most `count`) of an
    // array of T laid out `stride` bytes apart lie wholly within the bound
    // bytes: each of them reads as read() would.
    template<typename T>
    std::size_t readableCount(std::size_t index, std::size_t first, std::size_t count, std::size_t stride) const
    {
        if (index >= m_slots.size() || !m_slots[index].bytes || stride < sizeof(T))
            return 0;
        std::size_t length = m_slots[index].length;
        if (length < sizeof(T))
            return 0;
        // Element e is readable when e * stride + sizeof(T) <= length.
        std::size_t elements = (length - sizeof(T)) / stride + 1;
        if (first >= elements)
            return 0;
        return std::min(count, elements - first);
    }

    const std::byte* bytes(std::size_t index) const { return index < m_slots.size() ? m_slots[index].bytes : nullptr; }

private:
    std::array<Slot, kBindingSlots> m_slots {};
};

// What the vertex stage hands on: the clip-space position and the values the
// fragment stage reads (a point's size, colour and angle; a quad corner's
// texture coordinate, interpolated across the triangle).
struct VertexOutput {
    Float4 position;
    float pointSize { 1 };
    Float4 color;
    float angle { 0 };
    Float2 texCoord;
};

struct FragmentInput {
    // The point's values for point draws; the first corner's for triangles.
    const VertexOutput& vertex;
    Float2 texCoord;   // interpolated across a triangle
    Float2 pointCoord; // 0...1 across a point sprite, (0, 0) at its top-left
    const Texture* texture0 { nullptr };
};

// What the rasteriser may know about a fragment function so that it can fill
// whole spans at once; the result must equal calling the function for each
// pixel, which the device's tests check.
enum class FragmentShape {
    General,
    // The point's colour inside the disc of the sprite (insideDot), nothing outside.
    SolidDot,
    // The texel of texture 0 nearest to the texture coordinate, unchanged.
    NearestTexelCopy,
};

class ShaderFunction {
public:
    virtual ~ShaderFunction() = default;
    virtual const std::string& name() const = 0;
    virtual ShaderStage stage() const = 0;
};

class VertexFunction : public ShaderFunction {
public:
    ShaderStage stage() const override { return ShaderStage::Vertex; }
    // Nothing when the vertex cannot be read; the primitive is then dropped.
    virtual std::optional<VertexOutput> run(std::size_t vertexID, const ShaderArguments& arguments) const = 0;
    // Runs the vertices first, first + 1, ... into `out` until `count` are
    // done or one cannot be read; returns how many were done. Each result
    // equals run()'s: a function may override this only to read what all
    // vertices share once.
    virtual std::size_t runMany(std::size_t first, std::size_t count, const ShaderArguments& arguments, VertexOutput* out) const
    {
        for (std::size_t n = 0; n < count; ++n) {
            auto vertex = run(first + n, arguments);
            if (!vertex)
                return n;
            out[n] = *vertex;
        }
        return count;
    }
};

class FragmentFunction : public ShaderFunction {
public:
    ShaderStage stage() const override { return ShaderStage::Fragment; }
    // Nothing discards the fragment: the target keeps its pixel.
    virtual std::optional<Float4> run(const FragmentInput& input) const = 0;
    virtual FragmentShape shape() const { return FragmentShape::General; }
};

// The disc of an untextured dab: pixel centres whose sprite coordinate lies
// within half the sprite's size of its middle. The fragment function and the
// rasteriser's span fill both ask this one test.
inline bool insideDot(Float2 pointCoord)
{
    float dx = pointCoord.x - 0.5f;
    float dy = pointCoord.y - 0.5f;
    return dx * dx + dy * dy <= 0.25f;
}

} // namespace platform::gpu
