#pragma once

#include "platform/ui/x11/ScreenLayout.h"

#include <ostream>

// How the tests print a rectangle of root pixels. Every test file that
// compares them includes this: a file without it would have the test
// framework's byte dump, and the linker keeps one of the two for all.
namespace platform::x11 {
inline void PrintTo(const PixelRect& rect, std::ostream* out)
{
    *out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}
} // namespace platform::x11
