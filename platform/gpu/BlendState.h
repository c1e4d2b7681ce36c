#pragma once

#include "platform/gpu/GpuTypes.h"

#include <array>
#include <cstdint>

namespace platform::gpu {

// How a fragment's colour S is combined with the colour D already in the
// target. All arithmetic is in 32-bit float, in the order written below, so
// every machine produces the same bytes.
struct BlendState {
    bool enabled { false };
    BlendOperation rgbOperation { BlendOperation::Add };
    BlendOperation alphaOperation { BlendOperation::Add };
    BlendFactor sourceRGB { BlendFactor::One };
    BlendFactor destinationRGB { BlendFactor::Zero };
    BlendFactor sourceAlpha { BlendFactor::One };
    BlendFactor destinationAlpha { BlendFactor::Zero };

    // The blended colour (red, green, blue, alpha), before storing.
    Float4 blend(const Float4& source, const Float4& destination) const;
    // Whether the result is the same whatever the destination holds: both
    // destination factors are zero for this source (an opaque brush dab).
    bool ignoresDestination(const Float4& source) const;

    bool operator==(const BlendState&) const = default;
};

// The one rounding rule of the device. A component is clamped to 0...1 (a
// NaN counts as 0) and stored as floor(v * 255 + 0.5), computed in float:
// halves round up, and a stored byte read back as byte / 255 stores as the
// same byte again.
std::uint8_t storeComponent(float value);
std::uint32_t storePixel(const Float4& rgba);

// A stored byte read back as a float, byte / 255.
inline const std::array<float, 256>& componentTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values {};
        for (int i = 0; i < 256; ++i)
            values[i] = static_cast<float>(i) / 255.0f;
        return values;
    }();
    return table;
}

// A stored pixel word as (red, green, blue, alpha).
inline Float4 loadPixel(std::uint32_t word)
{
    const auto& t = componentTable();
    return { t[(word >> 16) & 0xff], t[(word >> 8) & 0xff], t[word & 0xff], t[word >> 24] };
}

} // namespace platform::gpu
