#pragma once

#include "tools/lesson-service/LessonFile.h"
#include "tools/lesson-service/LogBudget.h"
#include "tools/lesson-service/MediaRoomsState.h"
#include "tools/lesson-service/MediaServerAdmin.h"
#include "tools/lesson-service/PrivateFileKeeper.h"
#include "tools/lesson-service/UserTurns.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
// for his room alone; his earlier ones are revoked, the sessions opened with
// them are ended and a participant still there under his id (a session left
// behind by a crash) is removed, so that the new join succeeds. A renewal
// (the caller presents his live token) gives a new token once, but leaves
// his session alone: the session moves to the new token, and the old one
// admits requests still in flight for a short grace, then it is revoked.
// Presenting a renewed token again within that grace answers the same new
// token, also while the first renewal is still asking the server for it.
// Presented later, it is a renewal whose answer was lost, asked again with
// the token the client still holds, as long as nobody has used its
// successor (presented it, or attached a handle with it): the client gets
// a new successor at any delay, in place of the one he never got, which is
// revoked, and his sessions go on under it. Once the successor has been
// used, the token it replaced is a copy in other hands, and is refused.
//
// One user's admissions to one room are decided one at a time (UserTurns),
// each against the state as the ones before it left it: the ban, his tokens
// and their revocations are looked at in its turn, so that requests sent at
// once get no more than the same requests one after another. A token a
// request presents does not expire while the request waits for its turn or
// on the server: a renewal that came while its token was live renews it,
// however slow the server. A catch of the user while an admission asks the
// server takes what it was about to hand out with it.
//
// The server does not tie a publisher's id to his token, and its video room
// offers nothing that would, so a watch does: every `interval` it reads each
// session's handles and removes any publisher whose id is not exactly the
// user his token was issued to, and any handle in a lesson room whose token
// is not one of that room's. What one user holds there is bounded across
// all his tokens: sessions and handles beyond the bounds, sessions of a
// revoked token and sessions left empty are ended. A user caught under
// another's id or over the bounds loses all his tokens and sessions and gets
// no media access for a while that doubles with each catch, so that
// spinning on a classmate's id leaves the owner free to get in. Each token
// names its user and room ahead of its random part (MediaToken.h), and the
// server admits only tokens this service added: the token a handle was
// attached with traces its session to them for as long as it lives, however
// often it was renewed since and however few renewed-away tokens are kept.
// A catch ends the caught session, which takes its publisher out of the
// room; it kicks nobody by id, which by the time the server acts may be its
// owner's again. A session this service ends on its own (a fresh access
// revoking the tokens before it) is judged the same way first, so that no
// access takes an impostor's session out of the watch's sight unbanned; and
// a renewal presenting a token renewed away already is a renewal asked
// again, or refused, never taken for a fresh access while the token is kept. The watch reads the sessions seen holding handles
// before the others, and its lines count against a log budget of their own.
//
// No lock is held across a call of the admin API (admissions and watch
// rounds run side by side), and the state file is written by a keeper
// thread of its own from snapshots. What an admission hands out is on disk
// before it answers: a room's secret before the server is asked to make the
// room, a token before it is answered; one that cannot be kept is not
// handed out (the admission fails, and the token is taken back). What is on
// disk is always a state the service could have answered from: a renewal
// shows there whole (the token presented cut to its grace beside its stored
// successor) or not at all, and so does a renewal asked again (the new
// successor in place of the one nobody got), and a room's making that fails, by an answer or
// an exception, leaves the admissions waiting on it to make the room
// themselves, under the secret already kept for it.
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
    // Sessions one user may hold across all his tokens, handles a session
    // may hold beyond one for each publisher of the largest room, and how
    // many such sessions' worth of handles one user may hold in all (a
    // client that joins again holds its old session a moment).
    static constexpr std::size_t kSessionsPerUser { 3 };
    static constexpr std::size_t kSpareHandlesPerSession { 8 };
    static constexpr std::size_t kSessionsOfHandlesPerUser { 2 };
    // A session may stay empty this long (a client attaches at once after
    // making it), and at most this many may be empty at a time.
    static constexpr std::int64_t kEmptySessionMilliseconds { 3000 };
    static constexpr std::size_t kEmptySessionsAtOnce { 64 };
    // Renewed-away tokens kept per user (each for a lifetime after its
    // grace), for the sessions going on under their successors (which user a
    // token was for, it says itself), and so that a client who lost a
    // renewal's answer can ask again with the token he holds.
    static constexpr std::size_t kRetiredPerUser { 2 };
    // How long a caught user first gets no media access; it doubles with
    // each catch up to the longest.
    static constexpr std::int64_t kFirstBanSeconds { 10 };
    static constexpr std::int64_t kLongestBanSeconds { 15 * 60 };

    struct Settings {
        std::string adminUrl; // "http://127.0.0.1:8645/admin"
        std::string adminSecret; // the admin API's secret
        std::string roomAdminKey; // the video-room plugin's admin key
        std::int64_t tokenLifetimeSeconds { kTokenLifetimeSeconds };
        // Where the rooms' secrets and tokens are kept between runs; nowhere when empty.
        std::filesystem::path stateFile;
        // The deadline of one call of the admin API, in seconds.
        int adminCallSeconds { MediaServerAdmin::kCallSeconds };
        // How long a session may stay without a handle.
        std::int64_t emptySessionMilliseconds { kEmptySessionMilliseconds };
    };
    struct Admission {
        std::string token;
        std::int64_t expiresAt { 0 }; // Unix seconds
    };

    explicit MediaRooms(Settings settings);
    ~MediaRooms();
    MediaRooms(const MediaRooms&) = delete;
    MediaRooms& operator=(const MediaRooms&) = delete;

    // Takes up the rooms, tokens, sessions and room names' key of an earlier
    // run from the state file (a first run keeps the key made now in it).
    // False, with `error` set, for a file that cannot be read or written.
    bool restore(std::string& error);

    // The name of the room for the lesson on `channel` (see mediaRoomName):
    // the same for this service's state file across restarts, another for
    // every channel, and unknown to whoever knows the channel alone.
    std::string roomNameOf(std::string_view channel) const;

    // A fresh token for `userId` in `room` (made first when the server has
    // no such room). `presentedToken`: the caller's token in use; when it is
    // his live one for this room the admission is a renewal. Nothing, with
    // `error` set, when the server cannot be reached or refuses. `now` is
    // Unix seconds.
    std::optional<Admission> admit(const Room& room, const std::string& userId, std::int64_t now, std::string& error,
        std::string_view presentedToken = {});

    // Watches on a thread of its own until stopped or destroyed.
    void startWatching(std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    // Ends the watch and every call of the admin API under way, at once: an
    // admission or a round waiting on the server goes on as if the server
    // had not answered (what it changed is kept whole, or taken back), and
    // every later call fails. For the service's stop, which must not wait
    // on a server that took a call and never answers it.
    void stop();
    // One round of the watch (also revokes expired tokens); `now` is Unix seconds.
    void watchOnce(std::int64_t now);

    std::int64_t tokenLifetimeSeconds() const { return m_settings.tokenLifetimeSeconds; }
    // Participants and sessions removed by the watch so far.
    int impostorsRemoved() const { return m_impostorsRemoved; }
    // Until when (Unix seconds) `userId` gets no media access; 0 when he may.
    std::int64_t bannedUntil(const std::string& userId) const;
    // Waits until the state file holds every change so far (for tests).
    void flushState();
    // Admissions now waiting for an earlier one of the same user and room (for tests).
    std::size_t admissionsWaitingForTheirTurn() const;

    // Keeps `token` from expiring while a request that presents it is under
    // way (it may first wait for its turn elsewhere); only a token of
    // `userId` is held.
    class PresentedToken {
    public:
        PresentedToken(PresentedToken&& other) noexcept;
        PresentedToken& operator=(PresentedToken&&) = delete;
        PresentedToken(const PresentedToken&) = delete;
        ~PresentedToken();

    private:
        friend class MediaRooms;
        PresentedToken(MediaRooms* rooms, std::string token);
        MediaRooms* m_rooms { nullptr };
        std::string m_token;
    };
    [[nodiscard]] PresentedToken present(const std::string& userId, const std::string& token);
    // Admissions now waiting for another one making their room (for tests).
    std::size_t admissionsWaitingForRooms() const;
    // Called in each room's making once its secret is kept, before the
    // server is asked to make it (for tests: it may wait, or throw as memory
    // or the random source running short would).
    void setRoomMakingHook(std::function<void(const std::string& room)> hook);

private:
    using Issued = MediaRoomsState::Issued;
    // What a watch round reads of the state, taken under the lock at its start.
    struct WatchView {
        std::int64_t now { 0 };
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
        std::set<std::uint64_t> emptySessions;
        std::map<std::uint64_t, std::size_t> handleCounts;
        std::map<std::uint64_t, std::string> sessionTokens;
        // Ended this round already, as an impostor's.
        std::set<std::uint64_t> removedSessions;
        // The tokens handles were attached with.
        std::set<std::string> usedTokens;
    };
    struct Ban {
        int catches { 0 };
        std::int64_t until { 0 };
    };

    bool ensureRoom(const Room& room, std::string& error);
    bool makeRoom(const Room& room, std::string& error);
    // Takes `tokens` (live or retired) out of the state (under the lock) and
    // off the server, and ends the sessions opened with them, judged first.
    void revoke(const std::vector<std::string>& tokens, std::int64_t now);
    // Under the lock: takes `tokens` out of the state; what revoke() then
    // does on the server (token, room) and the sessions to end.
    void takeOutLocked(const std::vector<std::string>& tokens, std::vector<std::pair<std::string, std::string>>& revoked,
        std::vector<std::uint64_t>& sessions);
    // Ends what `userId` holds and holds back his next media access.
    void catchUser(const std::string& userId, const std::string& why, std::int64_t now);
    // Under the lock: the sessions a round found that are to be ended, and
    // the users they make caught.
    std::vector<std::uint64_t> sessionsOverBoundsLocked(const WatchFindings& found, std::map<std::string, std::string>& caught);
    // Handles one session may hold: one per publisher of the largest room, and spares.
    std::size_t handleLimitLocked() const;
    void endPresenting(const std::string& token);
    // Drops a user's oldest renewed-away tokens beyond kRetiredPerUser.
    void trimRetiredLocked(const std::string& userId);
    void revokeOnServer(const std::string& token, const std::string& room);
    std::optional<std::string> secretOf(const std::string& room);
    // Puts out whoever is in `room` under `id` when the server acts: only
    // where nobody else may hold it by then (an admission, before the user's
    // new token is out, removing what a crash left of him).
    void kick(const std::string& room, const std::string& id);
    // Marks the state changed for its keeper; the lock is held by the caller.
    // The change's number, for keptOnDisk().
    std::uint64_t saveLocked();
    // Waits, holding no lock, until the state file holds `change` (every
    // change so far when none is named): false when its write failed (the
    // keeper says why on stderr). True at once without a state file.
    bool keptOnDisk(std::optional<std::uint64_t> change = std::nullopt);
    // Takes out the successor `token` of a renewal that is not handed out
    // after all, and puts back the token presented and the sessions moved off it.
    void undoRenewalLocked(const std::string& presented, const std::string& token, std::int64_t expiryBefore);
    // A successor nobody used (its answer was lost), taken out for the one a
    // renewal asked again made in its place.
    struct WithdrawnSuccessor {
        std::string token;
        std::optional<Issued> issued; // as it was kept; none when kept nowhere
        bool live { false }; // among the live tokens (so on the server), not the retired
        std::int64_t renewedAt { 0 }; // when the renewal that made it was made
    };
    // The same for a renewal asked again: the successor it replaced comes
    // back, with the sessions moved off it.
    void undoRenewalAgainLocked(const std::string& presented, const std::string& token, const WithdrawnSuccessor& withdrawn);
    // Under the lock: `token` as kept, live or retired; null when it is neither.
    Issued* issuedLocked(const std::string& token);
    // The token a session learned from a handle's `token` goes on under: the
    // last of its renewals still known (a handle keeps the token it was
    // attached with).
    std::string latestRenewalLocked(std::string token) const;
    // Under the lock: what a round (or a judgement before sessions end) reads of the state.
    WatchView watchViewLocked(std::int64_t now) const;
    // Looks at a session's handles as the watch does: an impostor's session
    // is removed (and noted in `found`), and its user caught.
    void judgeSession(std::uint64_t session, const std::vector<std::uint64_t>& handles, const WatchView& view, WatchFindings& found);
    void checkHandle(std::uint64_t session, std::uint64_t handle, const WatchView& view, WatchFindings& found);
    // Ends sessions that this service ends on its own (their tokens revoked),
    // each judged first against `view` (the state before the revocation), so
    // that ending one under another's id still catches its user.
    void endSessionsJudged(const std::vector<std::uint64_t>& sessions, const WatchView& view);
    // `userId`: the user the session was traced to, or empty.
    void removeImpostor(std::uint64_t session, const char* why, const std::string& room, const std::string& detail,
        const std::string& userId, std::int64_t now);
    // Writes a line about what a participant did on the media server (of
    // `userId`, or of nobody known when empty) as far as m_logBudget allows,
    // after a note of the lines of his it left out; `now` is Unix seconds.
    void logMediaLine(const std::string& userId, const std::string& line, std::int64_t now);
    void endSession(std::uint64_t session);

    Settings m_settings;
    MediaServerAdmin m_admin;

    mutable std::mutex m_mutex;
    MediaRoomsState m_state;
    // Handles already found in order (a publisher's id never changes), and
    // the token each session goes on under; both are kept in the state file
    // (MediaRoomsState's checkedHandles and sessions), so that a service
    // started again neither checks a handle against a token renewed away
    // long since nor takes that token for its session's.
    std::set<std::uint64_t> m_checkedHandles;
    std::map<std::uint64_t, std::string> m_sessionTokens;
    // When each session was first seen empty (steady milliseconds).
    std::map<std::uint64_t, std::int64_t> m_emptySince;
    std::map<std::string, Ban> m_bans; // by user
    // Each room's making: whether an admission is making it now (others
    // wait for it), and how many makings of it have ended, made or not.
    struct RoomMakings {
        bool underWay { false };
        std::uint64_t ended { 0 };
    };
    std::map<std::string, RoomMakings> m_roomMakings;
    std::condition_variable m_roomMade;
    std::size_t m_admissionsWaitingForRooms { 0 };
    std::function<void(const std::string& room)> m_roomMakingHook;
    // Tokens that requests under way present (counted): the watch lets
    // none of them expire until those requests are decided.
    std::map<std::string, std::size_t> m_presented;
    // One user's admissions to one room, one at a time.
    UserTurns m_turns;
    std::atomic<int> m_impostorsRemoved { 0 };
    // The log's budget of what participants do on the media server (sessions
    // opened and ended there), its sources the users they are traced to:
    // one of its own, apart from that of the requests to this service.
    std::mutex m_logMutex;
    LogBudget m_logBudget;
    // After m_mutex and m_state: it ends (writing what is pending) before them.
    std::unique_ptr<PrivateFileKeeper> m_stateKeeper;

    std::mutex m_watchMutex;
    std::condition_variable m_wake;
    bool m_stopping { false };
    std::thread m_watch;
};

} // namespace lessonservice
