#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Puts premultiplied ARGB words over others, byte for byte as Cairo's image
// compositing does it: each component becomes s + d * (255 - sa) / 255,
// the product rounded to nearest and the sum held at 255.
void overRow(std::uint32_t* destination, const std::uint32_t* source, std::size_t count);
// The same over one colour, `beneath`, written to `destination` (which is
// not read): a fill and an image over it in one pass.
void overColourRow(std::uint32_t* destination, const std::uint32_t* source, std::uint32_t beneath, std::size_t count);

} // namespace platform
