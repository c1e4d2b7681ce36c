#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a participant's picture shows, as the big view and the tiles store it.
namespace VideoStatusType {
constexpr std::int64_t Video = 0;
constexpr std::int64_t VideoOff = 1;
constexpr std::int64_t VideoLoading = 2;
}

// Whether `userId` is the local user's stored id (a missing id is nobody's).
bool isLocalUserID(const std::optional<std::string>& userId);
