#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Appends the UTF-8 form of the Unicode scalar value `code`. A value that is
// no scalar value (a surrogate, or beyond U+10FFFF) appends nothing and
// answers false.
bool appendUtf8(std::string& out, std::uint32_t code);

} // namespace platform
