#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lessonservice {

// A media token names the user and the room it was handed out for ahead of
// its random part: "<user id as hex>.<room as hex>.<random hex>". The media
// server admits only tokens this service added to it, so the token a
// session was opened with says whose the session is, and for which room,
// for as long as the session lives: also once the service no longer keeps
// the token (renewed away many times since), and with nothing kept per
// renewal. Hex keeps each name's exact text ("01001" is not "1001") and
// keeps it from running into the next part.
struct MediaTokenOwner {
    std::string userId;
    std::string room;
};

// A fresh token for `userId` in `room`. Throws as randomToken() does.
std::string mediaTokenFor(std::string_view userId, std::string_view room);

// Whom and which room `token` was handed out for; nothing for a token of
// the older, random-only form (kept from an earlier version) or for text of
// no such form.
std::optional<MediaTokenOwner> ownerOfMediaToken(std::string_view token);

} // namespace lessonservice
