#pragma once

#include <cstdint>
#include <string>

namespace lessonservice {

// A credential for the media server: the server checks each request's token
// against a secret it shares with this service, so only participants that a
// lesson access let in can open sessions there. The token is
// "<expiry>,janus,<plugin>:<base64 HMAC-SHA1 of the part before the colon>",
// the form the media server verifies.
class MediaServerToken {
public:
    static constexpr std::int64_t lifetimeSeconds { 24 * 60 * 60 };

    static std::string sign(const std::string& secret, std::int64_t expiresAt);
};

} // namespace lessonservice
