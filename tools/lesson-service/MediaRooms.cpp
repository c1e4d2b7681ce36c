#include "tools/lesson-service/MediaRooms.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/AnswerFields.h"
#include "tools/lesson-service/MediaRoomName.h"
#include "tools/lesson-service/MediaToken.h"
#include "tools/lesson-service/RandomToken.h"
#include "tools/lesson-service/ResourceShortage.h"

#include <algorithm>
#include <utility>
#include <cstdio>

namespace lessonservice {

namespace {

std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// How long an admission waits for another one making the same room, and a
// renewal for another one of the same token: as long as a client waits for
// its answer.
constexpr auto kRoomMakingWait = std::chrono::seconds(15);
constexpr auto kAdmissionTurnWait = std::chrono::seconds(15);

// Calls `end` when the scope it lives in is left, by a return or an exception.
template <typename End>
class AtScopeEnd {
public:
    explicit AtScopeEnd(End end)
        : m_end(std::move(end))
    {
    }
    ~AtScopeEnd() { m_end(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    End m_end;
};

} // namespace

MediaRooms::MediaRooms(Settings settings)
    : m_settings(std::move(settings))
    , m_admin(m_settings.adminUrl, m_settings.adminSecret, m_settings.adminCallSeconds)
{
    m_settings.tokenLifetimeSeconds = std::max<std::int64_t>(1, m_settings.tokenLifetimeSeconds);
    m_state.roomNameKey = randomToken();
    // The keeper copies the state under the lock and renders and writes the
    // copy off it, once for however many changes came meanwhile.
    if (!m_settings.stateFile.empty())
        m_stateKeeper = std::make_unique<PrivateFileKeeper>(m_settings.stateFile, [this] {
            MediaRoomsState state;
            {
                std::lock_guard lock(m_mutex);
                state = m_state;
                state.sessions = m_sessionTokens;
                state.checkedHandles = m_checkedHandles;
            }
            return state.toJson().dump();
        });
}

MediaRooms::~MediaRooms() { stop(); }

void MediaRooms::stop()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_admin.stopCalls();
    if (m_watch.joinable())
        m_watch.join();
}

bool MediaRooms::restore(std::string& error)
{
    if (m_settings.stateFile.empty())
        return true;
    auto state = MediaRoomsState::load(m_settings.stateFile, error);
    if (!state)
        return false;
    // A renewal an earlier version left half done did not happen.
    bool settled = state->undoRenewalsCutOff(kRenewalGraceSeconds, m_settings.tokenLifetimeSeconds);
    std::optional<std::uint64_t> change;
    {
        std::lock_guard lock(m_mutex);
        // A first run (or a state from before names were derived) keeps the key
        // made now, so that a restart names the rooms as this run does.
        bool keyIsNew = state->roomNameKey.empty();
        if (keyIsNew)
            state->roomNameKey = m_state.roomNameKey;
        m_sessionTokens = std::move(state->sessions);
        m_checkedHandles = std::move(state->checkedHandles);
        m_state = std::move(*state);
        if (keyIsNew || settled)
            change = saveLocked();
    }
    // Every access answers room names made with it.
    if (change && !keptOnDisk(change)) {
        error = "cannot keep the media rooms' state in " + m_settings.stateFile.string();
        return false;
    }
    return true;
}

std::string MediaRooms::roomNameOf(std::string_view channel) const
{
    std::lock_guard lock(m_mutex);
    return mediaRoomName(channel, m_state.roomNameKey);
}

std::uint64_t MediaRooms::saveLocked()
{
    // Only marked now, written later off the lock; whoever hands the change
    // out waits for it with keptOnDisk().
    return m_stateKeeper ? m_stateKeeper->changed() : 0;
}

bool MediaRooms::keptOnDisk(std::optional<std::uint64_t> change)
{
    if (!m_stateKeeper)
        return true;
    return change ? m_stateKeeper->waitUntilKept(*change) : m_stateKeeper->waitUntilAllKept();
}

void MediaRooms::flushState()
{
    if (m_stateKeeper)
        m_stateKeeper->waitUntilAllKept();
}

std::optional<std::string> MediaRooms::secretOf(const std::string& room)
{
    std::lock_guard lock(m_mutex);
    auto found = m_state.rooms.find(room);
    if (found == m_state.rooms.end())
        return std::nullopt;
    return found->second.secret;
}

std::int64_t MediaRooms::bannedUntil(const std::string& userId) const
{
    std::lock_guard lock(m_mutex);
    auto ban = m_bans.find(userId);
    return ban == m_bans.end() ? 0 : ban->second.until;
}

bool MediaRooms::ensureRoom(const Room& room, std::string& error)
{
    auto deadline = std::chrono::steady_clock::now() + kRoomMakingWait;
    for (;;) {
        // Read before the server is asked: a making that ends between the
        // question and its answer shows as one more ended, and the server is
        // asked again what it left, rather than the room being made twice or
        // taken as made when it was not.
        std::uint64_t endedBefore = 0;
        bool kept = false;
        {
            std::lock_guard lock(m_mutex);
            auto making = m_roomMakings.find(room.name);
            endedBefore = making == m_roomMakings.end() ? 0 : making->second.ended;
            // The secret of a room still being made names no room yet.
            kept = m_state.rooms.contains(room.name) && (making == m_roomMakings.end() || !making->second.underWay);
        }
        auto exists = m_admin.roomRequest({ { "request", "exists" }, { "room", room.name } }, error);
        if (!exists)
            return false;
        // An answer that does not say leaves the room unknown: it fails the
        // admission like no answer, rather than a room being made (and its
        // secret written) on the strength of it.
        const Json* existsField = fieldOf(*exists, "exists", Json::value_t::boolean);
        if (!existsField) {
            error = "the video room answered exists with no usable response";
            return false;
        }
        bool onServer = existsField->get<bool>();
        if (onServer && kept)
            return true;
        {
            // Admissions at once (the first ones after the servers started
            // again) make the room once: the others wait for the one making
            // it, and take what it made or, when it failed, make it themselves.
            std::unique_lock lock(m_mutex);
            auto& making = m_roomMakings[room.name];
            ++m_admissionsWaitingForRooms;
            bool ended = m_roomMade.wait_until(lock, deadline, [&] { return !making.underWay; });
            --m_admissionsWaitingForRooms;
            if (!ended) {
                error = "the room \"" + room.name + "\" is still being made";
                return false;
            }
            if (making.ended != endedBefore) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    error = "the room \"" + room.name + "\" was not made in time";
                    return false;
                }
                continue;
            }
            if (onServer) {
                // Made by someone else under a key this service holds: only this
                // service makes rooms, so that is one of an earlier run whose state is lost.
                error = "the media server has a room \"" + room.name + "\" this service did not make";
                return false;
            }
            making.underWay = true;
        }
        // However the making ends, by an answer or an exception, its mark
        // goes and the admissions waiting on it ask the server what it left.
        AtScopeEnd madeOrNot([&] {
            {
                std::lock_guard lock(m_mutex);
                auto& making = m_roomMakings.find(room.name)->second;
                making.underWay = false;
                ++making.ended;
            }
            m_roomMade.notify_all();
        });
        return makeRoom(room, error);
    }
}

bool MediaRooms::makeRoom(const Room& room, std::string& error)
{
    // Never made, or the server lost it (it restarted): so it lost the tokens
    // too. A secret kept already stays the room's: an earlier making that
    // failed may have failed after the server made the room with it.
    std::string secret;
    {
        std::lock_guard lock(m_mutex);
        if (auto kept = m_state.rooms.find(room.name); kept != m_state.rooms.end())
            secret = kept->second.secret;
    }
    if (secret.empty())
        secret = randomToken();
    Json allowed = Json::array();
    std::uint64_t change = 0;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_roomMakingHook;
        for (const auto& [token, issued] : m_state.tokens)
            if (issued.room == room.name)
                allowed.push_back(token);
        // Kept before the server is asked: should this service end between
        // the two, the room the server made is still known to be its own.
        m_state.rooms[room.name] = { secret, room.publishers };
        change = saveLocked();
    }
    if (!keptOnDisk(change)) {
        error = "the secret of the room \"" + room.name + "\" could not be kept on disk";
        return false;
    }
    if (hook)
        hook(room.name);
    // Recording is locked to the room's secret, so that no participant can
    // make the server write a file; a subscriber must name a publisher of
    // this room by its private id, so that another room's pin alone gets
    // no media.
    auto created = m_admin.roomRequest({ { "request", "create" }, { "admin_key", m_settings.roomAdminKey },
                                           { "room", room.name }, { "secret", secret }, { "pin", room.pin },
                                           { "publishers", room.publishers }, { "is_private", true },
                                           { "videocodec", "vp8" }, { "audiocodec", "opus" }, { "notify_joining", true },
                                           { "record", false }, { "lock_record", true }, { "require_pvtid", true },
                                           { "allowed", allowed } },
        error);
    return created.has_value();
}

std::optional<MediaRooms::Admission> MediaRooms::admit(const Room& room, const std::string& userId, std::int64_t now,
    std::string& error, std::string_view presentedToken)
{
    std::string presented(presentedToken);
    // The token stays as it is while this request waits: one that was live
    // when it came renews, however long those before it take.
    std::optional<PresentedToken> held;
    if (!presented.empty())
        held.emplace(present(userId, presented));
    // Decided after the user's earlier requests for this room, against what
    // they left (a second renewal of one token gets the first one's
    // successor; a fresh access revokes what the one before handed out).
    auto turn = m_turns.take(userId + '\n' + room.name, kAdmissionTurnWait);
    if (!turn) {
        error = "another media access of this user is still under way";
        return std::nullopt;
    }
    int catchesBefore = 0;
    {
        std::lock_guard lock(m_mutex);
        if (auto ban = m_bans.find(userId); ban != m_bans.end()) {
            if (ban->second.until > now) {
                error = "held back for " + std::to_string(ban->second.until - now) + " more seconds: the media watch caught him";
                return std::nullopt;
            }
            catchesBefore = ban->second.catches;
        }
    }
    if (!ensureRoom(room, error))
        return std::nullopt;
    std::string token = mediaTokenFor(userId, room.name);
    bool renewal = false;
    // Set when the request asks again for a renewal whose answer was lost:
    // the successor it made, which nobody used, and which goes for the new one.
    std::string lostSuccessor;
    std::vector<std::string> earlier;
    std::vector<std::pair<std::string, std::string>> renewedAway; // token, room
    {
        std::unique_lock lock(m_mutex);
        auto live = presented.empty() ? m_state.tokens.end() : m_state.tokens.find(presented);
        bool his = live != m_state.tokens.end() && live->second.room == room.name && live->second.userId == userId
            && live->second.expiresAt > now;
        // The token presented as kept, live or renewed away (its grace over or
        // past: retired).
        const Issued* kept = presented.empty() ? nullptr : issuedLocked(presented);
        if (kept && kept->room == room.name && kept->userId == userId && !kept->renewedTo.empty()) {
            const Issued* successor = issuedLocked(kept->renewedTo);
            auto successorLive = m_state.tokens.find(kept->renewedTo);
            bool successorIsLive = successorLive != m_state.tokens.end() && successorLive->second.expiresAt > now;
            bool successorUsed = successor && (successor->used || !successor->renewedTo.empty());
            bool recent = his || now < kept->renewedAt + kRenewalGraceSeconds;
            // A token renews once: asked again while it is live (the client's
            // paths renewing at once), or soon after its successor was made
            // again for a lost answer, the answer is the same new token.
            if (successorIsLive && recent && (his || !successorUsed)) {
                Admission again { successorLive->first, successorLive->second.expiresAt };
                lock.unlock();
                // The renewal that made it answers once it is on disk; so does this.
                if (!keptOnDisk()) {
                    error = "the renewed media token could not be kept on disk";
                    return std::nullopt;
                }
                return again;
            }
            // Its successor used (renewed in turn, or a session opened with
            // it): whoever presents it now holds a copy, not the token the
            // successor's holder renewed. Nor is it a fresh access, which
            // would revoke his tokens and end the session going on under the
            // successor before the watch has judged it.
            if (successorUsed) {
                error = "this media token was renewed already, and its successor is in use";
                return std::nullopt;
            }
            // Nobody ever used the successor: its answer was lost, and the
            // client asks again with the token he still holds. He gets a new
            // successor at any delay, and the one he never got admits
            // nothing more once the new one is kept.
            lostSuccessor = kept->renewedTo;
        }
        renewal = his && lostSuccessor.empty();
        if (renewal || !lostSuccessor.empty()) {
            // The token presented stays as it is, in the state and on disk,
            // until its successor is stored beside it. One renewed away
            // earlier admits nothing more from now: a user holds the token
            // he renews and its successor, no more. What he attached with it
            // stays his a while, as with a token that expired.
            for (auto it = m_state.tokens.begin(); it != m_state.tokens.end();) {
                if (it->first == presented || it->first == lostSuccessor || it->second.room != room.name
                    || it->second.userId != userId) {
                    ++it;
                    continue;
                }
                renewedAway.emplace_back(it->first, it->second.room);
                auto retired = it->second;
                retired.expiresAt = std::max(retired.expiresAt, now) + m_settings.tokenLifetimeSeconds;
                m_state.retired[it->first] = retired;
                it = m_state.tokens.erase(it);
            }
            trimRetiredLocked(userId);
        } else {
            for (const auto* issuedTokens : { &m_state.tokens, &m_state.retired })
                for (const auto& [earlierToken, issued] : *issuedTokens)
                    if (issued.room == room.name && issued.userId == userId)
                        earlier.push_back(earlierToken);
        }
    }
    if (!renewal && lostSuccessor.empty()) {
        revoke(earlier, now);
        kick(room.name, userId);
    }
    for (const auto& [away, awayRoom] : renewedAway)
        revokeOnServer(away, awayRoom);

    auto secret = secretOf(room.name);
    if (!m_admin.call("", { { "janus", "add_token" }, { "token", token }, { "plugins", Json::array({ MediaServerAdmin::kVideoRoomPlugin }) } },
            error)
        || !secret
        || !m_admin.roomRequest({ { "request", "allowed" }, { "room", room.name }, { "secret", *secret }, { "action", "add" },
                                    { "allowed", Json::array({ token }) } },
            error)) {
        std::string ignored;
        m_admin.call("", { { "janus", "remove_token" }, { "token", token } }, ignored);
        if (!secret)
            error = "the room \"" + room.name + "\" was ended meanwhile";
        return std::nullopt;
    }
    Admission admission { token, now + m_settings.tokenLifetimeSeconds };
    std::uint64_t change = 0;
    std::int64_t expiryBefore = 0;
    // What a renewal asked again replaced, to be put back should it not be
    // handed out after all: the lost successor as it was kept (live or
    // retired), and the moment of the renewal that made it.
    std::optional<WithdrawnSuccessor> withdrawn;
    // Set once the token is in the state, cleared once it is on disk: an
    // exception between the two takes it out again.
    bool pending = false;
    auto takeBack = [&] {
        std::lock_guard lock(m_mutex);
        if (renewal)
            undoRenewalLocked(presented, token, expiryBefore);
        else if (withdrawn)
            undoRenewalAgainLocked(presented, token, *withdrawn);
        else
            m_state.tokens.erase(token);
        pending = false;
        saveLocked();
    };
    AtScopeEnd undoUnlessKept([&] {
        if (pending)
            takeBack();
    });
    const char* meanwhile = nullptr;
    {
        // A renewal is written whole, in this one step: a snapshot taken
        // before it holds the token presented as it was, one taken after
        // holds it renewed beside its successor.
        std::lock_guard lock(m_mutex);
        auto live = m_state.tokens.find(presented);
        auto ban = m_bans.find(userId);
        Issued* kept = lostSuccessor.empty() ? nullptr : issuedLocked(presented);
        const Issued* successor = lostSuccessor.empty() ? nullptr : issuedLocked(lostSuccessor);
        // A user caught while his token was asked for gets nothing (he would
        // keep a live token through his ban otherwise), and neither does a
        // renewal of a token revoked meanwhile (by a catch, or a fresh access
        // of the user that came first), nor one asked again for a lost
        // answer whose successor was used meanwhile after all.
        if (ban != m_bans.end() && ban->second.catches != catchesBefore)
            meanwhile = "the media watch caught him meanwhile";
        else if (renewal && live == m_state.tokens.end())
            meanwhile = "this media token was revoked meanwhile";
        else if (!lostSuccessor.empty() && (!kept || kept->renewedTo != lostSuccessor))
            meanwhile = "this media token was revoked meanwhile";
        else if (successor && (successor->used || !successor->renewedTo.empty()))
            meanwhile = "this media token's successor was used meanwhile";
        if (!meanwhile) {
            m_state.tokens[token] = Issued { room.name, userId, admission.expiresAt };
            if (renewal) {
                // Requests sent with it may still be on their way.
                expiryBefore = live->second.expiresAt;
                live->second.expiresAt = std::min(live->second.expiresAt, now + kRenewalGraceSeconds);
                live->second.renewedTo = token;
                live->second.renewedAt = now;
                // The running session goes on under the new token.
                for (auto& [session, sessionToken] : m_sessionTokens)
                    if (sessionToken == presented)
                        sessionToken = token;
            } else if (kept) {
                // The successor nobody got goes with the new one, and so
                // does whatever went on under it (the sessions moved onto it
                // from the token presented).
                withdrawn = WithdrawnSuccessor { lostSuccessor, std::nullopt, false, kept->renewedAt };
                if (auto away = m_state.tokens.find(lostSuccessor); away != m_state.tokens.end()) {
                    withdrawn->issued = away->second;
                    withdrawn->live = true;
                    m_state.tokens.erase(away);
                } else if (auto retired = m_state.retired.find(lostSuccessor); retired != m_state.retired.end()) {
                    withdrawn->issued = retired->second;
                    m_state.retired.erase(retired);
                }
                kept->renewedTo = token;
                kept->renewedAt = now;
                for (auto& [session, sessionToken] : m_sessionTokens)
                    if (sessionToken == lostSuccessor)
                        sessionToken = token;
            }
            pending = true;
            change = saveLocked();
        }
    }
    if (meanwhile) {
        revokeOnServer(token, room.name);
        error = meanwhile;
        return std::nullopt;
    }
    // Answered only once a service started again would know the token.
    if (keptOnDisk(change)) {
        pending = false;
        // The lost answer's token admits nothing more (one that expired
        // unused is off the server already).
        if (withdrawn && withdrawn->live)
            revokeOnServer(withdrawn->token, room.name);
        return admission;
    }
    takeBack();
    revokeOnServer(token, room.name);
    error = "the media token could not be kept on disk";
    return std::nullopt;
}

void MediaRooms::undoRenewalLocked(const std::string& presented, const std::string& token, std::int64_t expiryBefore)
{
    // The renewal did not happen: its successor goes, and the token
    // presented stays as it was, and so do the sessions on it.
    m_state.tokens.erase(token);
    if (auto live = m_state.tokens.find(presented); live != m_state.tokens.end() && live->second.renewedTo == token) {
        live->second.renewedTo.clear();
        live->second.expiresAt = expiryBefore;
    }
    for (auto& [session, sessionToken] : m_sessionTokens)
        if (sessionToken == token)
            sessionToken = presented;
}

void MediaRooms::undoRenewalAgainLocked(const std::string& presented, const std::string& token, const WithdrawnSuccessor& withdrawn)
{
    // Asked again for a lost answer, and not handed out after all: the new
    // successor goes, and the one it replaced comes back as it was, with
    // whatever went on under it.
    m_state.tokens.erase(token);
    if (withdrawn.issued)
        (withdrawn.live ? m_state.tokens : m_state.retired)[withdrawn.token] = *withdrawn.issued;
    if (Issued* kept = issuedLocked(presented); kept && kept->renewedTo == token) {
        kept->renewedTo = withdrawn.token;
        kept->renewedAt = withdrawn.renewedAt;
    }
    for (auto& [session, sessionToken] : m_sessionTokens)
        if (sessionToken == token)
            sessionToken = withdrawn.token;
}

MediaRooms::Issued* MediaRooms::issuedLocked(const std::string& token)
{
    if (auto live = m_state.tokens.find(token); live != m_state.tokens.end())
        return &live->second;
    if (auto retired = m_state.retired.find(token); retired != m_state.retired.end())
        return &retired->second;
    return nullptr;
}

std::size_t MediaRooms::admissionsWaitingForTheirTurn() const { return m_turns.waiting(); }

MediaRooms::PresentedToken MediaRooms::present(const std::string& userId, const std::string& token)
{
    std::lock_guard lock(m_mutex);
    Issued* issued = issuedLocked(token);
    // Another's token, or none, holds nothing of his.
    if (!issued || issued->userId != userId)
        return PresentedToken(nullptr, {});
    // Somebody holds it: a successor presented is no longer one whose answer
    // was lost, and the token it replaced no longer renews again. Kept for a
    // service started again; nothing answered waits for it.
    if (!issued->used) {
        issued->used = true;
        saveLocked();
    }
    // Only a live token is kept from expiring.
    if (!m_state.tokens.contains(token))
        return PresentedToken(nullptr, {});
    ++m_presented[token];
    return PresentedToken(this, token);
}

void MediaRooms::endPresenting(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    auto presented = m_presented.find(token);
    if (presented != m_presented.end() && --presented->second == 0)
        m_presented.erase(presented);
}

MediaRooms::PresentedToken::PresentedToken(MediaRooms* rooms, std::string token)
    : m_rooms(rooms)
    , m_token(std::move(token))
{
}

MediaRooms::PresentedToken::PresentedToken(PresentedToken&& other) noexcept
    : m_rooms(std::exchange(other.m_rooms, nullptr))
    , m_token(std::move(other.m_token))
{
}

MediaRooms::PresentedToken::~PresentedToken()
{
    if (m_rooms)
        m_rooms->endPresenting(m_token);
}

std::size_t MediaRooms::admissionsWaitingForRooms() const
{
    std::lock_guard lock(m_mutex);
    return m_admissionsWaitingForRooms;
}

void MediaRooms::setRoomMakingHook(std::function<void(const std::string& room)> hook)
{
    std::lock_guard lock(m_mutex);
    m_roomMakingHook = std::move(hook);
}

void MediaRooms::trimRetiredLocked(const std::string& userId)
{
    std::vector<std::pair<std::int64_t, std::string>> his; // expiry, token
    for (const auto& [token, issued] : m_state.retired)
        if (issued.userId == userId)
            his.emplace_back(issued.expiresAt, token);
    if (his.size() <= kRetiredPerUser)
        return;
    std::sort(his.begin(), his.end(), std::greater<>());
    for (std::size_t i = kRetiredPerUser; i < his.size(); ++i)
        m_state.retired.erase(his[i].second);
}

void MediaRooms::takeOutLocked(const std::vector<std::string>& tokens,
    std::vector<std::pair<std::string, std::string>>& revoked, std::vector<std::uint64_t>& sessions)
{
    std::set<std::string> takenOut;
    for (const auto& token : tokens) {
        if (auto issued = m_state.tokens.find(token); issued != m_state.tokens.end()) {
            revoked.emplace_back(token, issued->second.room);
            m_state.tokens.erase(issued);
            takenOut.insert(token);
        } else if (m_state.retired.erase(token)) {
            takenOut.insert(token); // already off the server
        }
    }
    for (auto it = m_sessionTokens.begin(); it != m_sessionTokens.end();) {
        if (!takenOut.contains(it->second)) {
            ++it;
            continue;
        }
        sessions.push_back(it->first);
        it = m_sessionTokens.erase(it);
    }
}

void MediaRooms::revoke(const std::vector<std::string>& tokens, std::int64_t now)
{
    std::vector<std::pair<std::string, std::string>> revoked; // token, room
    std::vector<std::uint64_t> sessions;
    WatchView view;
    {
        std::lock_guard lock(m_mutex);
        // As it was before they go: whose the sessions and tokens were.
        view = watchViewLocked(now);
        takeOutLocked(tokens, revoked, sessions);
        if (!revoked.empty() || !sessions.empty())
            saveLocked();
    }
    for (const auto& [token, room] : revoked)
        revokeOnServer(token, room);
    // What was opened with them ends with them.
    endSessionsJudged(sessions, view);
}

void MediaRooms::catchUser(const std::string& userId, const std::string& why, std::int64_t now)
{
    std::vector<std::pair<std::string, std::string>> revoked;
    std::vector<std::uint64_t> sessions;
    std::int64_t seconds = 0;
    {
        std::lock_guard lock(m_mutex);
        auto& ban = m_bans[userId];
        ++ban.catches;
        seconds = std::min(kLongestBanSeconds, kFirstBanSeconds << std::min(ban.catches - 1, 20));
        ban.until = std::max(ban.until, now + seconds);
        std::vector<std::string> his;
        for (const auto* issuedTokens : { &m_state.tokens, &m_state.retired })
            for (const auto& [token, issued] : *issuedTokens)
                if (issued.userId == userId)
                    his.push_back(token);
        takeOutLocked(his, revoked, sessions);
        saveLocked();
    }
    logMediaLine(userId,
        "lesson-service: " + userId + " gets no media access for " + std::to_string(seconds) + " s (caught " + why + ")", now);
    for (const auto& [token, room] : revoked)
        revokeOnServer(token, room);
    for (auto session : sessions)
        endSession(session);
}

void MediaRooms::revokeOnServer(const std::string& token, const std::string& room)
{
    // A server that restarted knows neither: nothing to undo there.
    std::string ignored;
    m_admin.call("", { { "janus", "remove_token" }, { "token", token } }, ignored);
    if (auto secret = secretOf(room))
        m_admin.roomRequest({ { "request", "allowed" }, { "room", room }, { "secret", *secret }, { "action", "remove" },
                                { "allowed", Json::array({ token }) } },
            ignored);
}

void MediaRooms::kick(const std::string& room, const std::string& id)
{
    auto secret = secretOf(room);
    if (!secret)
        return;
    std::string ignored;
    auto participants = m_admin.roomRequest({ { "request", "listparticipants" }, { "room", room } }, ignored);
    const Json* listed = participants ? fieldOf(*participants, "participants", Json::value_t::array) : nullptr;
    if (!listed)
        return;
    // Exactly this id: "01001" is another participant than "1001".
    for (const auto& participant : *listed)
        if (participant.is_object() && participant.value("id", Json()) == Json(id))
            m_admin.roomRequest({ { "request", "kick" }, { "room", room }, { "secret", *secret }, { "id", id } }, ignored);
}

void MediaRooms::endSession(std::uint64_t session) { m_admin.destroySession(session); }

void MediaRooms::startWatching(std::chrono::milliseconds interval)
{
    if (m_watch.joinable())
        return;
    m_watch = std::thread([this, interval] {
        std::unique_lock lock(m_watchMutex);
        while (!m_stopping) {
            lock.unlock();
            // Memory running short costs a round, not the service.
            if (ranShortOfResources([this] { watchOnce(unixSeconds()); }))
                std::fputs("lesson-service: memory ran short; the media rooms are watched again next round\n", stderr);
            lock.lock();
            m_wake.wait_for(lock, interval, [this] { return m_stopping; });
        }
    });
}

} // namespace lessonservice
