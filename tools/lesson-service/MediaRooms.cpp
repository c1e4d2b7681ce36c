#include "tools/lesson-service/MediaRooms.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/RandomToken.h"

#include <httplib.h>

#include <cstdio>

namespace lessonservice {

namespace {

constexpr const char* kVideoRoomPlugin = "janus.plugin.videoroom";

std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<std::uint64_t> idsOf(const Json& answer, const char* key)
{
    std::vector<std::uint64_t> ids;
    if (auto list = answer.find(key); list != answer.end() && list->is_array())
        for (const auto& id : *list)
            if (id.is_number_unsigned())
                ids.push_back(id.get<std::uint64_t>());
    return ids;
}

} // namespace

MediaRooms::MediaRooms(Settings settings)
    : m_settings(std::move(settings))
{
    // "http://host:port/path": the client takes the first part, requests the second.
    auto schemeEnd = m_settings.adminUrl.find("://");
    auto pathStart = m_settings.adminUrl.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    m_host = m_settings.adminUrl.substr(0, pathStart);
    m_path = pathStart == std::string::npos ? "/" : m_settings.adminUrl.substr(pathStart);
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

std::optional<Json> MediaRooms::call(const std::string& path, Json request, std::string& error) const
{
    request["transaction"] = randomToken().substr(0, 12);
    request["admin_secret"] = m_settings.adminSecret;
    httplib::Client client(m_host);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    auto result = client.Post(m_path + path, request.dump(), "application/json");
    if (!result) {
        error = "the media server's admin API does not answer at " + m_settings.adminUrl;
        return std::nullopt;
    }
    auto answer = platform::parseJson(result->body);
    if (!answer || !answer->is_object() || answer->value("janus", std::string()) != "success") {
        error = "the media server refused " + request.value("janus", std::string()) + " (status "
            + std::to_string(result->status) + ")";
        if (answer && answer->is_object() && answer->contains("error"))
            error += ": " + platform::compactJson((*answer)["error"]);
        return std::nullopt;
    }
    return answer;
}

std::optional<Json> MediaRooms::roomRequest(Json request, std::string& error) const
{
    std::string what = request.value("request", std::string());
    auto answer = call("", Json { { "janus", "message_plugin" }, { "plugin", kVideoRoomPlugin }, { "request", std::move(request) } },
        error);
    if (!answer)
        return std::nullopt;
    Json response = answer->value("response", Json::object());
    if (response.contains("error_code")) {
        error = "the video room refused " + what + ": " + response.value("error", std::string());
        return std::nullopt;
    }
    return response;
}

bool MediaRooms::ensureRoom(const Room& room, std::string& error)
{
    auto exists = roomRequest({ { "request", "exists" }, { "room", room.name } }, error);
    if (!exists)
        return false;
    if (exists->value("exists", false) && m_roomSecrets.contains(room.name))
        return true;
    if (exists->value("exists", false)) {
        // Made by someone else under a key this service holds: only this
        // service makes rooms, so that is a stale one of an earlier run.
        error = "the media server has a room \"" + room.name + "\" this service did not make";
        return false;
    }
    // The server lost the room (it restarted): so it lost the tokens too.
    std::string secret = randomToken();
    Json allowed = Json::array();
    for (const auto& [token, issued] : m_tokens)
        if (issued.room == room.name)
            allowed.push_back(token);
    auto created = roomRequest({ { "request", "create" }, { "admin_key", m_settings.roomAdminKey }, { "room", room.name },
                                   { "secret", secret }, { "pin", room.pin }, { "publishers", room.publishers },
                                   { "is_private", true }, { "videocodec", "vp8" }, { "audiocodec", "opus" },
                                   { "notify_joining", true }, { "record", false }, { "allowed", allowed } },
        error);
    if (!created)
        return false;
    m_roomSecrets[room.name] = secret;
    return true;
}

std::optional<std::string> MediaRooms::admit(const Room& room, const std::string& userId, std::int64_t now,
    std::string& error)
{
    std::lock_guard lock(m_mutex);
    if (!ensureRoom(room, error))
        return std::nullopt;
    std::vector<std::string> earlier;
    for (const auto& [token, issued] : m_tokens)
        if (issued.room == room.name && issued.userId == userId)
            earlier.push_back(token);
    for (const auto& token : earlier)
        revoke(token);
    kick(room.name, userId);

    std::string token = randomToken();
    if (!call("", { { "janus", "add_token" }, { "token", token }, { "plugins", Json::array({ kVideoRoomPlugin }) } }, error))
        return std::nullopt;
    if (!roomRequest({ { "request", "allowed" }, { "room", room.name }, { "secret", m_roomSecrets[room.name] },
                         { "action", "add" }, { "allowed", Json::array({ token }) } },
            error)) {
        std::string ignored;
        call("", { { "janus", "remove_token" }, { "token", token } }, ignored);
        return std::nullopt;
    }
    m_tokens[token] = Issued { room.name, userId, now + kTokenLifetimeSeconds };
    return token;
}

void MediaRooms::revoke(const std::string& token)
{
    auto issued = m_tokens.find(token);
    if (issued == m_tokens.end())
        return;
    // A server that restarted knows neither: nothing to undo there.
    std::string ignored;
    call("", { { "janus", "remove_token" }, { "token", token } }, ignored);
    if (auto secret = m_roomSecrets.find(issued->second.room); secret != m_roomSecrets.end())
        roomRequest({ { "request", "allowed" }, { "room", issued->second.room }, { "secret", secret->second },
                        { "action", "remove" }, { "allowed", Json::array({ token }) } },
            ignored);
    m_tokens.erase(issued);
}

void MediaRooms::kick(const std::string& room, const std::string& id)
{
    auto secret = m_roomSecrets.find(room);
    if (secret == m_roomSecrets.end())
        return;
    std::string ignored;
    auto participants = roomRequest({ { "request", "listparticipants" }, { "room", room } }, ignored);
    if (!participants)
        return;
    for (const auto& participant : participants->value("participants", Json::array()))
        if (participant.is_object() && participant.value("id", Json()) == Json(id))
            roomRequest({ { "request", "kick" }, { "room", room }, { "secret", secret->second }, { "id", id } }, ignored);
}

void MediaRooms::checkHandle(std::uint64_t session, std::uint64_t handle, std::set<std::uint64_t>& seen)
{
    seen.insert(handle);
    if (m_checkedHandles.contains(handle))
        return;
    std::string error;
    auto answer = call("/" + std::to_string(session) + "/" + std::to_string(handle), { { "janus", "handle_info" } }, error);
    if (!answer)
        return;
    Json info = answer->value("info", Json::object());
    Json state = info.value("plugin_specific", Json::object());
    if (info.value("plugin", std::string()) != kVideoRoomPlugin || !state.is_object() || !state.contains("type")
        || !state.contains("room"))
        return; // not in a room yet: looked at again next round
    std::string room = state["room"].is_string() ? state["room"].get<std::string>() : platform::compactJson(state["room"]);
    if (!m_roomSecrets.contains(room)) {
        m_checkedHandles.insert(handle);
        return;
    }
    std::string token = info.value("token", std::string());
    auto issued = m_tokens.find(token);
    bool tokenOfRoom = issued != m_tokens.end() && issued->second.room == room;
    std::string type = state.value("type", std::string());
    if (type == "publisher") {
        std::string id = state.value("id", Json()).is_string() ? state["id"].get<std::string>() : std::string();
        if (tokenOfRoom && issued->second.userId == id) {
            m_checkedHandles.insert(handle);
            return;
        }
        std::fprintf(stderr, "lesson-service: removed a participant of room %s using the id %s not issued to him\n",
            room.c_str(), id.c_str());
        ++m_impostorsRemoved;
        if (issued != m_tokens.end())
            revoke(token);
        kick(room, id);
        // Dealt with: his token no longer admits a request.
        m_checkedHandles.insert(handle);
        return;
    }
    if (tokenOfRoom) {
        m_checkedHandles.insert(handle);
        return;
    }
    ++m_impostorsRemoved;
    m_checkedHandles.insert(handle);
    call("/" + std::to_string(session), { { "janus", "destroy_session" } }, error);
}

void MediaRooms::watchOnce(std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> expired;
    for (const auto& [token, issued] : m_tokens)
        if (issued.expiresAt <= now)
            expired.push_back(token);
    for (const auto& token : expired)
        revoke(token);

    std::string error;
    auto sessions = call("", { { "janus", "list_sessions" } }, error);
    if (!sessions)
        return;
    std::set<std::uint64_t> seen;
    for (auto session : idsOf(*sessions, "sessions")) {
        auto handles = call("/" + std::to_string(session), { { "janus", "list_handles" } }, error);
        if (!handles)
            continue;
        for (auto handle : idsOf(*handles, "handles"))
            checkHandle(session, handle, seen);
    }
    // Handles that are gone are forgotten.
    std::erase_if(m_checkedHandles, [&](std::uint64_t handle) { return !seen.contains(handle); });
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
