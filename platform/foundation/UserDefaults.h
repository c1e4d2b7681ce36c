#pragma once

#include "platform/foundation/Json.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The user's defaults store: one JSON object in a file private to the user
// (mode 0600). Every write is saved at once by writing a temporary file and
// renaming it over the old one, so a crash never leaves a half-written store.
class UserDefaults {
public:
    // The store under $XDG_CONFIG_HOME (or ~/.config)/lesson-client/.
    static UserDefaults& standard();
    // Points the standard store at another file (tests) and reloads it.
    static void setStandardPath(const std::filesystem::path& path);
    static std::filesystem::path defaultPath();

    explicit UserDefaults(std::filesystem::path path);

    const Json* objectForKey(const std::string& key) const;
    // The value when it is text; nothing otherwise.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setObject(const std::string& key, Json value);
    void setString(const std::string& key, const std::string& value) { setObject(key, Json(value)); }
    void removeObjectForKey(const std::string& key);

    const std::filesystem::path& path() const { return m_path; }
    const Json& values() const { return m_values; }
    // Whether the last save reached the disk.
    bool lastSaveSucceeded() const { return m_lastSaveSucceeded; }

private:
    void load();
    void save();

    std::filesystem::path m_path;
    Json m_values = Json::object();
    bool m_lastSaveSucceeded { true };
};

} // namespace platform
