#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace lessonservice {

// The lesson rooms on the media server, kept by this service alone through
// the server's admin API: the server admits only requests carrying a token
// stored there, and its video rooms are made only with the plugin's admin
// key, so participants can neither make, change nor end rooms.
//
// Each room has a random secret that never leaves this service (it guards
// changing, ending and moderating the room) and admits, besides its pin,
// only tokens on its own list. Every admission gives the user a fresh token
// for his room alone; his earlier one is revoked and a participant still
// there under his id (a session left behind by a crash) is removed, so that
// the new join succeeds.
//
// The server does not tie a publisher's id to his token, so a watch does:
// every `interval` it reads each session's handles and removes any publisher
// whose id is not the user his token was issued to (and revokes that token),
// and any handle in a lesson room whose token is not one of that room's.
class MediaRooms {
public:
    struct Settings {
        std::string adminUrl; // "http://127.0.0.1:8645/admin"
        std::string adminSecret; // the admin API's secret
        std::string roomAdminKey; // the video-room plugin's admin key
    };
    struct Room {
        std::string name;
        std::string pin;
        int publishers { 1 };
    };

    static constexpr std::int64_t kTokenLifetimeSeconds { 4 * 60 * 60 };

    explicit MediaRooms(Settings settings);
    ~MediaRooms();
    MediaRooms(const MediaRooms&) = delete;
    MediaRooms& operator=(const MediaRooms&) = delete;

    // A fresh token for `userId` in `room` (made first when the server has
    // no such room). Nothing, with `error` set, when the server cannot be
    // reached or refuses. `now` is Unix seconds.
    std::optional<std::string> admit(const Room& room, const std::string& userId, std::int64_t now, std::string& error);

    // Watches on a thread of its own until destroyed.
    void startWatching(std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    // One round of the watch (also revokes expired tokens); `now` is Unix seconds.
    void watchOnce(std::int64_t now);

    // Participants removed by the watch so far.
    int impostorsRemoved() const { return m_impostorsRemoved; }

private:
    struct Issued {
        std::string room;
        std::string userId;
        std::int64_t expiresAt { 0 };
    };

    // One admin API request below the admin path ("" or "/<session>[/<handle>]");
    // nothing when there is no answer or the answer is not "success".
    std::optional<Json> call(const std::string& path, Json request, std::string& error) const;
    // A request to the video-room plugin; nothing for an error of the plugin's.
    std::optional<Json> roomRequest(Json request, std::string& error) const;
    bool ensureRoom(const Room& room, std::string& error);
    void revoke(const std::string& token);
    void kick(const std::string& room, const std::string& id);
    void checkHandle(std::uint64_t session, std::uint64_t handle, std::set<std::uint64_t>& seen);

    Settings m_settings;
    std::string m_host; // "http://127.0.0.1:8645"
    std::string m_path; // "/admin"

    std::mutex m_mutex;
    std::map<std::string, std::string> m_roomSecrets; // room -> secret
    std::map<std::string, Issued> m_tokens; // token -> whom and where
    // Handles already found in order (a publisher's id never changes).
    std::set<std::uint64_t> m_checkedHandles;
    std::atomic<int> m_impostorsRemoved { 0 };

    std::mutex m_watchMutex;
    std::condition_variable m_wake;
    bool m_stopping { false };
    std::thread m_watch;
};

} // namespace lessonservice
