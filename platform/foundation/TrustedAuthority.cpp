/*
 * Reads and sets the authority file through LESSON_CA_FILE; an unset or empty variable answers
 * nothing.
 */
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

void setTrustedAuthorityFile(const std::string& file) { ::setenv("LESSON_CA_FILE", file.c_str(), 1); }

} // namespace platform
