/*
 * Turns user ids and passwords into the broker's password-file lines and writes the whole file.
 * entry() refuses ids that would break the colon-separated line, draws a fresh salt, derives a
 * PBKDF2-HMAC-SHA512 hash and joins the parts with '$'. write() renders every map entry through
 * entry() first and passes the finished text to replacePrivateFile in one call, so one bad id
 * stops the write before the file is touched.
 */
#include "tools/lesson-service/BrokerPasswordFile.h"

#include "tools/lesson-service/Base64.h"
#include "tools/lesson-service/PrivateFile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

namespace lessonservice {

namespace {

// What mosquitto_passwd itself uses.
constexpr int kRounds { 101 };
constexpr std::size_t kSaltBytes { 12 };
constexpr std::size_t kHashBytes { 64 };


bool isStorableUserId(const std::string& userId)
{
    if (userId.empty())
        return false;
    for (char c : userId) {
        auto byte = static_cast<unsigned char>(c);
        // A ':' would end the user field early, and a control byte or DEL, such as a line break,
        // would split the line; the unsigned cast keeps bytes above 0x7F from being refused as
        // negative.
        if (c == ':' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> BrokerPasswordFile::entry(const std::string& userId, const std::string& password)
{
    if (!isStorableUserId(userId))
        return std::nullopt;
    std::array<unsigned char, kSaltBytes> salt {};
    std::array<unsigned char, kHashBytes> hash {};
    // A new salt on each call means two entries for the same password still differ.
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return std::nullopt;
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
            kRounds, EVP_sha512(), static_cast<int>(hash.size()), hash.data())
        != 1)
        return std::nullopt;
    return userId + ":$7$" + std::to_string(kRounds) + "$" + base64(salt.data(), salt.size()) + "$"
        + base64(hash.data(), hash.size());
}

bool BrokerPasswordFile::write(const std::filesystem::path& path,
    const std::map<std::string, std::string, std::less<>>& passwords, std::string& error)
{
    std::string text;
    for (const auto& [userId, password] : passwords) {
        auto line = entry(userId, password);
        if (!line) {
            error = "cannot store the user id \"" + userId + "\" in a broker password file";
            return false;
        }
        text += *line + "\n";
    }
    return replacePrivateFile(path, text, error);
}

} // namespace lessonservice
