#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What a participant's picture shows, as the big view and the tiles store it.
namespace VideoStatusType {
constexpr std::int64_t Video = 0;
constexpr std::int64_t VideoOff = 1;
constexpr std::int64_t VideoLoading = 2;
}

class YBUserVideoStream;

// The tile the room state holds for `userId`, if it is a small-class tile.
std::shared_ptr<YBUserVideoStream> tileOf(const std::string& userId);

// Whether `userId` is the local user's stored id (a missing id is nobody's).
bool isLocalUserID(const std::optional<std::string>& userId);
