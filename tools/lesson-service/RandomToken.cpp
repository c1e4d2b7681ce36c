#include "tools/lesson-service/RandomToken.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace lessonservice {

std::string randomToken()
{
    std::array<unsigned char, 24> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a token");
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (auto byte : bytes) {
        token += hex[byte >> 4];
        token += hex[byte & 0xF];
    }
    return token;
}

} // namespace lessonservice
