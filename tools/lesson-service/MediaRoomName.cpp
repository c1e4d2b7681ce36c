/*
 * Builds a media room's name from the channel, a dash and the first 16 bytes of the channel's
 * HMAC-SHA256 under the key as lowercase hex, throwing when the HMAC fails.
 */
#include "tools/lesson-service/MediaRoomName.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace lessonservice {

std::string mediaRoomName(std::string_view channel, std::string_view key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(channel.data()),
            channel.size(), digest, &length))
        throw std::runtime_error("cannot derive a media room's name");
    static constexpr char hex[] = "0123456789abcdef";
    std::string name(channel);
    name += '-';
    // Each byte gives two digits, high nibble first, so channel "a" yields "a-" plus 32 hex
    // digits.
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 0xF];
    }
    return name;
}

} // namespace lessonservice
