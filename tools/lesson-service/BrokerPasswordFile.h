#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lessonservice {

// The messaging broker's password file (mosquitto 2's format): one line per
// user, "user:$7$<rounds>$<salt>$<hash>", the hash PBKDF2-HMAC-SHA512 of the
// password with a fresh random salt, so the file holds no token in the clear.
class BrokerPasswordFile {
public:
    // The user's line (without the line break); nothing for a user id the
    // file cannot hold (empty, or with ':' or a control character).
    static std::optional<std::string> entry(const std::string& userId, const std::string& password);

    // Writes every user's line to `path`, readable by the owner only, and
    // replaces the file at once so the broker never reads half of it. False,
    // with `error` set and the old file untouched, when it cannot.
    static bool write(const std::filesystem::path& path,
        const std::map<std::string, std::string, std::less<>>& passwords, std::string& error);
};

} // namespace lessonservice
