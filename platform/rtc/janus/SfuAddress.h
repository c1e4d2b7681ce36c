#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Where the media server's HTTP API answers, e.g. "http://127.0.0.1:8088/janus".
struct SfuAddress {
    std::string url;
    // The participant's credential, sent with every request when the server
    // checks tokens; empty for a server that does not.
    std::string token;
    // Seconds the token holds from when it was handed out; 0 when not said.
    std::int64_t expiresIn { 0 };
    // The lesson's room on the server, named by the lesson service so that
    // only the lesson's participants know it; empty: the room is named after
    // the channel (a server that the lesson service does not keep rooms on).
    std::string room {};

    bool operator==(const SfuAddress&) const = default;
};

} // namespace platform
