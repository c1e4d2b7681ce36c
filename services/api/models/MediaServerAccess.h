#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>

// The media server's part of a lesson access: where it answers and the
// participant's credential for it, taken again when the one in use no
// longer holds.
struct MediaServerAccess {
    std::optional<std::string> sfu_url;
    std::optional<std::string> sfu_token;
    // The lesson's media room; none: the one named after the channel.
    std::optional<std::string> sfu_room;
    // Seconds the token holds from the answer on; 0 when not said.
    std::int64_t sfu_token_expires_in { 0 };

    static MediaServerAccess fromJson(const platform::Json& object);
};
