#include "tools/lesson-service/MediaRooms.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/RandomToken.h"

#include <algorithm>
#include <cstdio>

namespace lessonservice {

namespace {

std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

MediaRooms::MediaRooms(Settings settings)
    : m_settings(std::move(settings))
    , m_admin(m_settings.adminUrl, m_settings.adminSecret)
{
    m_settings.tokenLifetimeSeconds = std::max<std::int64_t>(1, m_settings.tokenLifetimeSeconds);
}

MediaRooms::~MediaRooms()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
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
    std::lock_guard lock(m_mutex);
    m_state = std::move(*state);
    return true;
}

void MediaRooms::saveLocked()
{
    if (m_settings.stateFile.empty())
        return;
    std::string error;
    if (!m_state.save(m_settings.stateFile, error))
        std::fprintf(stderr, "lesson-service: the media rooms' state is not saved: %s\n", error.c_str());
}

std::optional<std::string> MediaRooms::secretOf(const std::string& room)
{
    std::lock_guard lock(m_mutex);
    auto found = m_state.rooms.find(room);
    if (found == m_state.rooms.end())
        return std::nullopt;
    return found->second.secret;
}

bool MediaRooms::ensureRoom(const Room& room, std::string& error)
{
    auto exists = m_admin.roomRequest({ { "request", "exists" }, { "room", room.name } }, error);
    if (!exists)
        return false;
    std::string secretBefore = secretOf(room.name).value_or(std::string());
    if (exists->value("exists", false)) {
        if (!secretBefore.empty())
            return true;
        // Made by someone else under a key this service holds: only this
        // service makes rooms, so that is one of an earlier run whose state is lost.
        error = "the media server has a room \"" + room.name + "\" this service did not make";
        return false;
    }
    // Never made, or the server lost it (it restarted): so it lost the tokens too.
    std::string secret = randomToken();
    Json allowed = Json::array();
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [token, issued] : m_state.tokens)
            if (issued.room == room.name)
                allowed.push_back(token);
    }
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
    std::lock_guard lock(m_mutex);
    auto& kept = m_state.rooms[room.name];
    if (!created) {
        // Another admission may have made it meanwhile.
        bool madeMeanwhile = !kept.secret.empty() && kept.secret != secretBefore;
        if (kept.secret.empty())
            m_state.rooms.erase(room.name);
        return madeMeanwhile;
    }
    kept = { secret, room.publishers };
    saveLocked();
    return true;
}

std::optional<MediaRooms::Admission> MediaRooms::admit(const Room& room, const std::string& userId, std::int64_t now,
    std::string& error, std::string_view presentedToken)
{
    if (!ensureRoom(room, error))
        return std::nullopt;
    bool renewal = false;
    std::vector<std::string> earlier;
    {
        std::lock_guard lock(m_mutex);
        auto live = presentedToken.empty() ? m_state.tokens.end() : m_state.tokens.find(std::string(presentedToken));
        renewal = live != m_state.tokens.end() && live->second.room == room.name && live->second.userId == userId
            && live->second.expiresAt > now;
        if (renewal) {
            // Requests sent with it may still be on their way.
            live->second.expiresAt = std::min(live->second.expiresAt, now + kRenewalGraceSeconds);
        } else {
            for (const auto& [token, issued] : m_state.tokens)
                if (issued.room == room.name && issued.userId == userId)
                    earlier.push_back(token);
        }
    }
    if (!renewal) {
        revoke(earlier);
        kick(room.name, userId);
    }

    std::string token = randomToken();
    if (!m_admin.call("", { { "janus", "add_token" }, { "token", token }, { "plugins", Json::array({ MediaServerAdmin::kVideoRoomPlugin }) } },
            error))
        return std::nullopt;
    auto secret = secretOf(room.name);
    if (!secret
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
    std::lock_guard lock(m_mutex);
    m_state.tokens[token] = Issued { room.name, userId, admission.expiresAt };
    saveLocked();
    return admission;
}

void MediaRooms::revoke(const std::vector<std::string>& tokens)
{
    std::vector<std::pair<std::string, std::string>> revoked; // token, room
    {
        std::lock_guard lock(m_mutex);
        for (const auto& token : tokens)
            if (auto issued = m_state.tokens.find(token); issued != m_state.tokens.end()) {
                revoked.emplace_back(token, issued->second.room);
                m_state.tokens.erase(issued);
            }
        if (!revoked.empty())
            saveLocked();
    }
    for (const auto& [token, room] : revoked)
        revokeOnServer(token, room);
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
    if (!participants)
        return;
    // Exactly this id: "01001" is another participant than "1001".
    for (const auto& participant : participants->value("participants", Json::array()))
        if (participant.is_object() && participant.value("id", Json()) == Json(id))
            m_admin.roomRequest({ { "request", "kick" }, { "room", room }, { "secret", *secret }, { "id", id } }, ignored);
}

void MediaRooms::startWatching(std::chrono::milliseconds interval)
{
    if (m_watch.joinable())
        return;
    m_watch = std::thread([this, interval] {
        std::unique_lock lock(m_watchMutex);
        while (!m_stopping) {
            lock.unlock();
            watchOnce(unixSeconds());
            lock.lock();
            m_wake.wait_for(lock, interval, [this] { return m_stopping; });
        }
    });
}

} // namespace lessonservice
