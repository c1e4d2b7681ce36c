#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace lessonservice {

// What the lesson service knows of its rooms on the media server: each
// room's secret, the media tokens it handed out, and what its watch learned
// of the sessions there. Kept in a private file (0600, replaced whole off
// the callers' lock) so that a service restarted while the media server runs
// on still owns its rooms, still knows the tokens in use, and still knows
// which token each session goes on under after its renewals.
struct MediaRoomsState {
    struct Room {
        std::string secret;
        int publishers { 1 };
    };
    struct Issued {
        std::string room;
        std::string userId;
        std::int64_t expiresAt { 0 }; // Unix seconds
        // The token a renewal replaced this one with; empty until renewed.
        std::string renewedTo {};
        // When (Unix seconds) that renewal was made, or last made again for a
        // client who lost its answer; 0 in a state from before it was kept.
        std::int64_t renewedAt { 0 };
        // Whether anybody has used it: presented it in a request, or attached
        // a handle with it on the media server (a token renewed in turn is
        // used too). A successor nobody used is one whose answer was lost.
        bool used { false };
    };

    std::map<std::string, Room> rooms; // by name
    std::map<std::string, Issued> tokens; // live tokens
    // Tokens replaced by a renewal: they admit no request any more, but the
    // handles their holder attached with them are still his.
    std::map<std::string, Issued> retired;
    // The key the rooms' names are derived under (see mediaRoomName); empty
    // in a state from before names were derived.
    std::string roomNameKey;
    // The token each session on the server goes on under (the one it was
    // opened with, or what renewals replaced that with), and the handles the
    // watch found in order: a handle keeps the token it was attached with,
    // which may long be renewed away.
    std::map<std::uint64_t, std::string> sessions;
    std::set<std::uint64_t> checkedHandles;

    // Undoes the renewals a state written by an earlier version may hold
    // half done (it marked the token presented before the successor was
    // stored, so a kill between left a live token naming a successor kept
    // nowhere): the token is renewable again and the sessions moved onto
    // the successor go back to it. Whether any was found.
    bool undoRenewalsCutOff(std::int64_t graceSeconds, std::int64_t lifetimeSeconds);

    Json toJson() const;
    // Nothing, with `error` set, for text that is not such a state.
    static std::optional<MediaRoomsState> fromJson(const Json& json, std::string& error);
    // An empty state when the file does not exist; nothing, with `error` set,
    // when it cannot be read or is not a state.
    static std::optional<MediaRoomsState> load(const std::filesystem::path& path, std::string& error);
    bool save(const std::filesystem::path& path, std::string& error) const;

    static constexpr std::uintmax_t kMaxFileBytes { 16 * 1024 * 1024 };
};

} // namespace lessonservice
