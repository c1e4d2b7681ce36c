/*
 * Keeps one JSON object in memory, loaded from its file when the store is made and written back
 * whole after each change. Saving writes a temporary file beside it, syncs it and renames it over
 * the file; standard() holds one lazily made store for the process.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::unique_ptr<UserDefaults>& standardStore()
{
    // Made with new and never deleted, so no destructor of the store runs at exit.
    static auto* store = new std::unique_ptr<UserDefaults>;
    return *store;
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t written = 0;
    // Loops over partial writes and retries a write interrupted by a signal.
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::filesystem::path UserDefaults::defaultPath()
{
    std::filesystem::path base;
    // An empty variable counts as unset, falling through to HOME and then to the temporary
    // directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / "lesson-client" / "defaults.json";
}

UserDefaults& UserDefaults::standard()
{
    auto& store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>(defaultPath());
    return *store;
}

void UserDefaults::setStandardPath(const std::filesystem::path& path)
{
    // Destroys the previous store, and with it any reference taken from standard() before this
    // call.
    standardStore() = std::make_unique<UserDefaults>(path);
}

UserDefaults::UserDefaults(std::filesystem::path path)
    : m_path(std::move(path))
{
    load();
}

void UserDefaults::load()
{
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, leaves the empty object the member
    // starts with.
    if (!std::filesystem::exists(m_path, ec))
        return;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        Log::write("defaults: cannot read " + m_path.string() + ", starting empty");
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = parseJson(buffer.str());
    if (!parsed || !parsed->is_object()) {
        // Keep the damaged file for a person to look at; the next save would
        // otherwise replace it.
        auto aside = m_path;
        aside += ".corrupt";
        // The rename's error is ignored: the store starts empty either way.
        std::filesystem::rename(m_path, aside, ec);
        Log::write("defaults: " + m_path.string() + " is not a JSON object, starting empty (kept as "
            + aside.filename().string() + ")");
        return;
    }
    m_values = std::move(*parsed);
}

const Json* UserDefaults::objectForKey(const std::string& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    const Json* value = objectForKey(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

void UserDefaults::setObject(const std::string& key, Json value)
{
    m_values[key] = std::move(value);
    save();
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    if (m_values.erase(key))
        save();
}

void UserDefaults::save()
{
    // Cleared first, so every early return reports a failed save.
    m_lastSaveSucceeded = false;
    std::error_code ec;
    auto directory = m_path.parent_path();
    if (!directory.empty()) {
        std::filesystem::create_directories(directory, ec);
        ::chmod(directory.c_str(), 0700);
    }
    auto temporary = m_path;
    temporary += ".tmp";
    // O_NOFOLLOW refuses a symbolic link at the temporary name; the mode given here applies only
    // when the file is created.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Log::write("defaults: cannot write " + temporary.string() + ": " + std::strerror(errno));
        return;
    }
    ::fchmod(fd, 0600);
    // Synced before the rename, so the renamed file's contents are on disk first.
    bool ok = writeAll(fd, prettyJson(m_values) + "\n") && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        Log::write("defaults: saving " + m_path.string() + " failed: " + std::strerror(errno));
        ::unlink(temporary.c_str());
        return;
    }
    m_lastSaveSucceeded = true;
}

} // namespace platform
