#include "tools/lesson-service/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lessonservice {

namespace {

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

bool replacePrivateFile(const std::filesystem::path& path, const std::string& text, std::string& error)
{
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

std::optional<std::string> readPrivateFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& error)
{
    error.clear();
    std::error_code code;
    auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (status.type() != std::filesystem::file_type::regular || std::filesystem::file_size(path, code) > maxBytes || code) {
        error = path.string() + " is not a regular file of at most " + std::to_string(maxBytes / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return text.str();
}

} // namespace lessonservice
