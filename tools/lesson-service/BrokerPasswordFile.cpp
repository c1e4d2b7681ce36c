#include "tools/lesson-service/BrokerPasswordFile.h"

#include "tools/lesson-service/Base64.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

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
        if (c == ':' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool writeAll(int descriptor, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        auto written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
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
    // A private temporary file beside the target, renamed over it once complete.
    auto directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        error = "cannot write in " + directory.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0 && writeAll(descriptor, text) && ::fsync(descriptor) == 0;
    int writeError = errno;
    written = ::close(descriptor) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(written ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace lessonservice
