#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A command message as messaging pages send it to a group or to one user
// over the messaging service: an action, the sender's extra text (the room
// record as JSON text) and when it was sent, as one JSON text:
//   {"type": "cmd", "action": ..., "ext": {"extra": ...}, "time": <ms>}
struct InstantMessagingCommand {
    std::string action;
    std::string extra;
    // Wall-clock milliseconds since the Unix epoch at sending.
    std::optional<std::int64_t> sentAtMillis;

    std::string text() const;
    // Nothing for a text that is not such a command.
    static std::optional<InstantMessagingCommand> fromText(std::string_view text);
};

} // namespace platform
