#pragma once

#include <cstddef>
#include <cstdint>

// Value types and enumerations of the drawing device. The numeric values of
// the pixel format, texture usage and resource options are the ones callers
// store and compare, so they are fixed here.
namespace platform::gpu {

struct alignas(8) Float2 {
    float x { 0 };
    float y { 0 };

    bool operator==(const Float2&) const = default;
};

struct alignas(16) Float4 {
    float x { 0 };
    float y { 0 };
    float z { 0 };
    float w { 0 };

    bool operator==(const Float4&) const = default;
};

static_assert(sizeof(Float2) == 8 && alignof(Float2) == 8);
static_assert(sizeof(Float4) == 16 && alignof(Float4) == 16);

// The device renders into one format only: four bytes per pixel in the
// order blue, green, red, alpha, each 0...255 for 0...1.
enum class PixelFormat : std::uint32_t {
    Invalid = 0,
    BGRA8Unorm = 80,
};

// Bits of a texture's usage.
namespace TextureUsage {
constexpr std::uint32_t ShaderRead = 1;
constexpr std::uint32_t ShaderWrite = 2;
constexpr std::uint32_t RenderTarget = 4;
} // namespace TextureUsage

// How the processor caches a buffer; it changes nothing on a CPU device but
// callers pass it, so it is kept.
enum class ResourceOptions : std::uint32_t {
    Default = 0,
    CPUCacheModeWriteCombined = 1,
};

enum class PrimitiveType {
    Point,
    TriangleStrip,
};

enum class LoadAction {
    DontCare,
    Load,
    Clear,
};

enum class StoreAction {
    DontCare,
    Store,
};

enum class BlendFactor {
    Zero,
    One,
    SourceAlpha,
    OneMinusSourceAlpha,
};

// Add: S + D; Subtract: S - D; ReverseSubtract: D - S, where S and D are the
// source and destination each multiplied by its factor.
enum class BlendOperation {
    Add,
    Subtract,
    ReverseSubtract,
};

struct ClearColor {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 1 };
};

// A rectangle of whole pixels, origin at the top-left.
struct Region {
    std::size_t x { 0 };
    std::size_t y { 0 };
    std::size_t width { 0 };
    std::size_t height { 0 };
};

// Limits of what the device makes: textures up to this many pixels a side,
// buffers up to this many bytes.
constexpr std::size_t kMaxTextureSide = 16384;
constexpr std::size_t kMaxBufferLength = std::size_t { 1 } << 30;

// Where draws may bind buffers and textures.
constexpr std::size_t kBindingSlots = 8;

} // namespace platform::gpu
