/*
 * Encodes bytes as padded base64 through OpenSSL's block encoder.
 */
#include "tools/lesson-service/Base64.h"

#include <openssl/evp.h>

namespace lessonservice {

std::string base64(const unsigned char* bytes, std::size_t length)
{
    // Four characters per started group of three bytes: 5 bytes make 8 characters.
    std::string text(4 * ((length + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(length));
    // Keeps the count the encoder reports; a negative count leaves the text empty.
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

} // namespace lessonservice
