#include "tools/lesson-service/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace lessonservice {

namespace {

// The service's mark on its temporary copies of `NAME`: they are named
// `.NAME.lesson-service-tmp.` and mkstemp's six letters and digits, from the
// moment they exist. No other program names its files so: rsync's temporary
// copies (`.NAME.` and six letters or digits) and a person's `.NAME.backup`
// never carry it, and are never removed.
constexpr std::string_view kTemporaryMark { ".lesson-service-tmp." };
constexpr std::size_t kTemporaryNameLetters { 6 };

// NAME is cut short where the whole would not fit in a file name; the mark
// stays whole.
std::string temporaryNamePrefix(const std::filesystem::path& path)
{
    auto name = path.filename().string();
    name.resize(std::min(name.size(), std::size_t { NAME_MAX } - 1 - kTemporaryMark.size() - kTemporaryNameLetters));
    return "." + name + std::string(kTemporaryMark);
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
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

int createTemporaryCopy(const std::filesystem::path& path, std::string& temporary, std::string& error)
{
    auto directory = folderOf(path);
    temporary = (directory / (temporaryNamePrefix(path) + std::string(kTemporaryNameLetters, 'X'))).string();
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        error = "cannot write in " + directory.string() + ": " + std::strerror(errno);
    return descriptor;
}

bool replacePrivateFile(const std::filesystem::path& path, const std::string& text, std::string& error)
{
    // A private temporary file beside the target, renamed over it once complete.
    std::string temporary;
    int descriptor = createTemporaryCopy(path, temporary, error);
    if (descriptor < 0)
        return false;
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

std::size_t removeLeftoverCopies(const std::filesystem::path& path, std::string& error)
{
    error.clear();
    auto prefix = temporaryNamePrefix(path);
    auto isTemporaryName = [&](const std::string& name) {
        return name.size() == prefix.size() + kTemporaryNameLetters && name.starts_with(prefix)
            && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    };
    std::size_t removed = 0;
    std::error_code code;
    std::filesystem::directory_iterator entries(folderOf(path), code);
    if (code == std::errc::no_such_file_or_directory)
        return 0; // a first run: nothing was written there yet
    for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
        const auto& entry = *entries;
        // mkstemp makes regular files; a link or folder of the name is not ours.
        std::error_code typeCode;
        if (!isTemporaryName(entry.path().filename().string())
            || entry.symlink_status(typeCode).type() != std::filesystem::file_type::regular)
            continue;
        std::error_code removeCode;
        if (std::filesystem::remove(entry.path(), removeCode))
            ++removed;
        else if (removeCode && error.empty())
            error = "cannot remove " + entry.path().string() + ": " + removeCode.message();
    }
    if (code && error.empty())
        error = "cannot read " + folderOf(path).string() + ": " + code.message();
    return removed;
}

} // namespace lessonservice
