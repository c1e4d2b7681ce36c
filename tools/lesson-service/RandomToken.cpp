#include "tools/lesson-service/RandomToken.h"

#include <openssl/rand.h>

#include <array>
#include <system_error>

namespace lessonservice {

std::string randomToken()
{
    std::array<unsigned char, 24> bytes {};
    // The generator fails when it cannot set itself up for this thread (no
    // memory for its state): a shortage that fails the one request, not the
    // service (ranShortOfResources).
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no random bytes for a token");
    return hexOf({ reinterpret_cast<const char*>(bytes.data()), bytes.size() });
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}

} // namespace lessonservice
