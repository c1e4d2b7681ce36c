#pragma once

#include <string>

namespace platform {

// A random (version 4) UUID in upper-case text, "8-4-4-4-12".
std::string makeUuidString();

} // namespace platform
