#pragma once

#include "tools/lesson-service/LessonFile.h"
#include "tools/lesson-service/MediaRoomsState.h"
#include "tools/lesson-service/MediaServerAdmin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace lessonservice {

// The lesson rooms on the media server, kept by this service alone through
// the server's admin API: the server admits only requests carrying a token
// stored there, and its video rooms are made only with the plugin's admin
// key, so participants can neither make, change nor end rooms. Rooms are
// made with recording locked (and no forwarding: the plugin locks it), and
// a subscriber must present the private id of a publisher of the same room,
// so that another room's pin alone receives nothing.
//
// Each room has a random secret that never leaves this service (it guards
// changing, ending and moderating the room) and admits, besides its pin,
// only tokens on its own list. A fresh admission gives the user a new token
// for his room alone; his earlier one is revoked and a participant still
// there under his id (a session left behind by a crash) is removed, so that
// the new join succeeds. A renewal (the caller presents his live token)
// gives a new token too, but leaves his session alone: the old token admits
// requests still in flight for a short grace, then it is revoked.
//
// The server does not tie a publisher's id to his token, so a watch does:
// every `interval` it reads each session's handles and removes any publisher
// whose id is not exactly the user his token was issued to (and revokes that
// token), and any handle in a lesson room whose token is not one of that
// room's. Its cost stays bounded: a session with more handles than a lesson
// needs, and a token's sessions beyond a few, are ended unread.
//
// No lock is held across a call of the admin API: admissions and watch
// rounds run side by side.
class MediaRooms {
public:
    struct Room {
        std::string name;
        std::string pin;
        int publishers { 1 };
    };

    // The default lifetime of a media token; clients renew ahead of its end.
    static constexpr std::int64_t kTokenLifetimeSeconds { 4 * 60 * 60 };
    // How long a token replaced by a renewal still admits requests.
    static constexpr std::int64_t kRenewalGraceSeconds { 30 };
    // Sessions one token may hold, and handles a session may hold beyond
    // one for each publisher of the largest room.
    static constexpr std::size_t kSessionsPerToken { 3 };
    static constexpr std::size_t kSpareHandlesPerSession { 8 };

    struct Settings {
        std::string adminUrl; // "http://127.0.0.1:8645/admin"
        std::string adminSecret; // the admin API's secret
        std::string roomAdminKey; // the video-room plugin's admin key
        std::int64_t tokenLifetimeSeconds { kTokenLifetimeSeconds };
        // Where the rooms' secrets and tokens are kept between runs; nowhere when empty.
        std::filesystem::path stateFile;
    };
    struct Admission {
        std::string token;
        std::int64_t expiresAt { 0 }; // Unix seconds
    };

    explicit MediaRooms(Settings settings);
    ~MediaRooms();
    MediaRooms(const MediaRooms&) = delete;
    MediaRooms& operator=(const MediaRooms&) = delete;

    // Takes up the rooms and tokens of an earlier run from the state file.
    // False, with `error` set, for a file that cannot be read.
    bool restore(std::string& error);

    // A fresh token for `userId` in `room` (made first when the server has
    // no such room). `presentedToken`: the caller's token in use; when it is
    // his live one for this room the admission is a renewal. Nothing, with
    // `error` set, when the server cannot be reached or refuses. `now` is
    // Unix seconds.
    std::optional<Admission> admit(const Room& room, const std::string& userId, std::int64_t now, std::string& error,
        std::string_view presentedToken = {});

    // Watches on a thread of its own until destroyed.
    void startWatching(std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    // One round of the watch (also revokes expired tokens); `now` is Unix seconds.
    void watchOnce(std::int64_t now);

    std::int64_t tokenLifetimeSeconds() const { return m_settings.tokenLifetimeSeconds; }
    // Participants and sessions removed by the watch so far.
    int impostorsRemoved() const { return m_impostorsRemoved; }

private:
    using Issued = MediaRoomsState::Issued;
    // What a watch round reads of the state, taken under the lock at its start.
    struct WatchView {
        std::set<std::string> rooms;
        std::map<std::string, Issued> tokens; // live and retired
        std::set<std::uint64_t> checked;
        std::map<std::uint64_t, std::string> sessionTokens;
        std::size_t handleLimit { 0 };
    };
    // What a round learned, merged back under the lock at its end.
    struct WatchFindings {
        std::set<std::uint64_t> seenHandles;
        std::set<std::uint64_t> checked;
        std::set<std::uint64_t> seenSessions;
        std::map<std::uint64_t, std::string> sessionTokens;
    };

    bool ensureRoom(const Room& room, std::string& error);
    // Takes `tokens` out of the state (under the lock) and off the server.
    void revoke(const std::vector<std::string>& tokens);
    void revokeOnServer(const std::string& token, const std::string& room);
    std::optional<std::string> secretOf(const std::string& room);
    void kick(const std::string& room, const std::string& id);
    // Saves the state; the lock is held by the caller.
    void saveLocked();
    void checkHandle(std::uint64_t session, std::uint64_t handle, const WatchView& view, WatchFindings& found);
    void removeImpostor(std::uint64_t session, const char* why, const std::string& room, const std::string& detail);

    Settings m_settings;
    MediaServerAdmin m_admin;

    std::mutex m_mutex;
    MediaRoomsState m_state;
    // Handles already found in order (a publisher's id never changes), and
    // the token each session was first seen with.
    std::set<std::uint64_t> m_checkedHandles;
    std::map<std::uint64_t, std::string> m_sessionTokens;
    std::atomic<int> m_impostorsRemoved { 0 };

    std::mutex m_watchMutex;
    std::condition_variable m_wake;
    bool m_stopping { false };
    std::thread m_watch;
};

} // namespace lessonservice
