/*
 * Signs media-server tokens: the expiry and the video-room plugin name form a text that is signed
 * with HMAC-SHA1 under the shared secret, and the base64 digest follows a colon.
 */
#include "tools/lesson-service/MediaServerToken.h"

#include "tools/lesson-service/Base64.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace lessonservice {

namespace {

constexpr const char* kVideoRoomPlugin = "janus.plugin.videoroom";


} // namespace

std::string MediaServerToken::sign(const std::string& secret, std::int64_t expiresAt)
{
    std::string signedPart = std::to_string(expiresAt) + ",janus," + kVideoRoomPlugin;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int digestSize = 0;
    // digestSize receives the digest's actual length, so only that much of the larger buffer is
    // encoded.
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
        reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(), digest.data(), &digestSize);
    return signedPart + ":" + base64(digest.data(), digestSize);
}

} // namespace lessonservice
