#pragma once

#include <string>

namespace platform {

// A device of this machine that the media peers can open: `id` is what
// they open it by, `name` what the user reads.
struct LocalDevice {
    std::string id;
    std::string name;
};

} // namespace platform
