#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Json.h"
#include "platform/gpu/GpuTypes.h"

#include <array>
#include <string>

// The engine's colour: red, green, blue and alpha as 32-bit floats, 0...1,
// alpha not premultiplied.
struct KPColor {
    float red { 0 };
    float green { 0 };
    float blue { 0 };
    float alpha { 0 };

    KPColor() = default;
    KPColor(float r, float g, float b, float a)
        : red(r)
        , green(g)
        , blue(b)
        , alpha(a)
    {
    }

    bool operator==(const KPColor&) const = default;

    platform::gpu::Float4 asVector() const { return { red, green, blue, alpha }; }

    static const KPColor& black();
    static const KPColor& white();

    // The saved form: eight lowercase hexadecimal digits of alpha, red, green
    // and blue, each component * 255 cut toward zero ("ffff0000" is opaque
    // red). Components outside 0...1 keep only the low 32 bits of the sum;
    // a component that is not finite raises std::domain_error.
    std::string encoded() const;
    // Reads a hexadecimal number the way the saved form was always read:
    // leading white space and a "0x" are skipped, digits are read as far as
    // they go (saturating at ffffffff), and a text without digits is
    // transparent black.
    static KPColor decoded(const std::string& text);
};

// A platform colour's components with alpha multiplied by `opacity`.
KPColor drawingColor(const platform::Color& color, double opacity = 1);
std::array<double, 4> rgbaComponents(const platform::Color& color);
