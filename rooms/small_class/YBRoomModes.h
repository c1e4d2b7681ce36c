#pragma once

#include <cstdint>

// The values the small-class controller passes by name: the room state's
// class status and layout type, and the media wrapper's two flags.
namespace YBRoomModes {
inline constexpr std::int64_t kNormal = 1; // class status: no share
inline constexpr std::int64_t kShareRuns = 2; // class status: a share runs
inline constexpr std::int64_t kGrid = 2; // layout type: the 4:3 grid
inline constexpr bool kSmallStream = true;
inline constexpr bool kFill = true;
}
