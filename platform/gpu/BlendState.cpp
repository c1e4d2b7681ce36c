/*
 * Blends a source and a destination colour per channel by the state's factors and operations, and
 * rounds float components to stored bytes. Every factor depends only on the source alpha.
 */
#include "platform/gpu/BlendState.h"

#include "platform/gpu/Texture.h"

namespace platform::gpu {

namespace {

float factorValue(BlendFactor factor, float sourceAlpha)
{
    switch (factor) {
    case BlendFactor::Zero:
        return 0.0f;
    case BlendFactor::One:
        return 1.0f;
    case BlendFactor::SourceAlpha:
        return sourceAlpha;
    case BlendFactor::OneMinusSourceAlpha:
        return 1.0f - sourceAlpha;
    }
    // An enum value outside the listed ones counts as zero.
    return 0.0f;
}

float combine(BlendOperation operation, float source, float destination)
{
    switch (operation) {
    case BlendOperation::Add:
        return source + destination;
    case BlendOperation::Subtract:
        return source - destination;
    case BlendOperation::ReverseSubtract:
        return destination - source;
    }
    return source;
}

} // namespace

Float4 BlendState::blend(const Float4& s, const Float4& d) const
{
    if (!enabled)
        return s;
    // Example: SourceAlpha over OneMinusSourceAlpha with s.w = 0.25 weights the source red by 0.25
    // and the destination's by 0.75.
    float sRGB = factorValue(sourceRGB, s.w);
    float dRGB = factorValue(destinationRGB, s.w);
    float sA = factorValue(sourceAlpha, s.w);
    float dA = factorValue(destinationAlpha, s.w);
    return {
        combine(rgbOperation, s.x * sRGB, d.x * dRGB),
        combine(rgbOperation, s.y * sRGB, d.y * dRGB),
        combine(rgbOperation, s.z * sRGB, d.z * dRGB),
        combine(alphaOperation, s.w * sA, d.w * dA),
    };
}

bool BlendState::ignoresDestination(const Float4& source) const
{
    // Destination components are finite and in 0...1, so d * 0 is exactly 0
    // and the combination equals the source term alone.
    if (!enabled)
        return true;
    // Compared exactly: OneMinusSourceAlpha qualifies only when the source alpha is exactly 1.
    return factorValue(destinationRGB, source.w) == 0.0f && factorValue(destinationAlpha, source.w) == 0.0f;
}

std::uint8_t storeComponent(float value)
{
    // A NaN fails both comparisons and becomes 0. Example: 0.5 gives 127.5 + 0.5 = 128.0 and
    // stores 128.
    float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

std::uint32_t storePixel(const Float4& rgba)
{
    // Float4 holds red, green, blue, alpha in x, y, z, w, as loadPixel reads them back, so blue
    // goes in first and alpha last.
    return Texture::packBGRA(storeComponent(rgba.z), storeComponent(rgba.y), storeComponent(rgba.x), storeComponent(rgba.w));
}

} // namespace platform::gpu
