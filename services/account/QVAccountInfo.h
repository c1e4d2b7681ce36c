#pragma once

#include <optional>
#include <string>

// The values of a login answer that the account store keeps. The login
// road fills it from the code-login answer; `screen_sharing` is the
// permission of the answer's config part and is nothing when the answer has
// no config part.
struct QVAccountInfo {
    std::optional<std::string> token;
    std::optional<std::string> user_id;
    std::optional<std::string> user_type;
    std::optional<std::string> meeting_id;
    std::optional<std::string> screen_sharing;

    bool operator==(const QVAccountInfo&) const = default;
};
