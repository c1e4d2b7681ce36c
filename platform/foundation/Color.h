#pragma once

#include <ostream>

namespace platform {

// A colour in device RGB with straight (not premultiplied) alpha, each
// component in 0...1.
struct Color {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 0 };

    bool operator==(const Color&) const = default;

    static Color rgb(double r, double g, double b, double a = 1.0) { return { r, g, b, a }; }
    // Components given as 0...255, the way designers write them.
    static Color rgb255(double r, double g, double b, double a = 1.0) { return { r / 255, g / 255, b / 255, a }; }
    static Color grey(double white, double a = 1.0) { return { white, white, white, a }; }
    static Color clear() { return { 0, 0, 0, 0 }; }
    static Color black() { return { 0, 0, 0, 1 }; }
    static Color white() { return { 1, 1, 1, 1 }; }

    Color withAlpha(double a) const { return { red, green, blue, a }; }
    // Moves `fraction` of the way towards `other`, alpha included.
    Color blended(double fraction, const Color& other) const
    {
        auto mix = [fraction](double a, double b) { return a + (b - a) * fraction; };
        return { mix(red, other.red), mix(green, other.green), mix(blue, other.blue), mix(alpha, other.alpha) };
    }
    bool isClear() const { return alpha <= 0; }
};

inline std::ostream& operator<<(std::ostream& os, const Color& c)
{
    return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

} // namespace platform
