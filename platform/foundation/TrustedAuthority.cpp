#include "platform/foundation/TrustedAuthority.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> trustedAuthorityFile()
{
    const char* file = std::getenv("LESSON_CA_FILE");
    if (!file || !*file)
        return std::nullopt;
    return std::string(file);
}

} // namespace platform
