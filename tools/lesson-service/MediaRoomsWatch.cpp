// The watch of MediaRooms: what the media server does not check itself.
#include "tools/lesson-service/MediaRooms.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <cstdio>

namespace lessonservice {

void MediaRooms::watchOnce(std::int64_t now)
{
    std::vector<std::pair<std::string, std::string>> expired; // token, room
    WatchView view;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_state.tokens.begin(); it != m_state.tokens.end();) {
            if (it->second.expiresAt > now) {
                ++it;
                continue;
            }
            // It admits nothing more, but what its holder attached with it stays his a while.
            expired.emplace_back(it->first, it->second.room);
            auto retired = it->second;
            retired.expiresAt += m_settings.tokenLifetimeSeconds;
            m_state.retired[it->first] = retired;
            it = m_state.tokens.erase(it);
        }
        auto retiredBefore = m_state.retired.size();
        std::erase_if(m_state.retired, [now](const auto& entry) { return entry.second.expiresAt <= now; });
        if (!expired.empty() || retiredBefore != m_state.retired.size())
            saveLocked();
        int largestRoom = 0;
        for (const auto& [name, room] : m_state.rooms) {
            view.rooms.insert(name);
            largestRoom = std::max(largestRoom, room.publishers);
        }
        view.handleLimit = static_cast<std::size_t>(largestRoom) + kSpareHandlesPerSession;
        view.tokens = m_state.retired;
        for (const auto& [token, issued] : m_state.tokens)
            view.tokens[token] = issued;
        view.checked = m_checkedHandles;
        view.sessionTokens = m_sessionTokens;
    }
    for (const auto& [token, room] : expired)
        revokeOnServer(token, room);

    std::string error;
    auto sessions = m_admin.sessions(error);
    if (!sessions)
        return;
    WatchFindings found;
    std::map<std::string, std::vector<std::uint64_t>> sessionsOfToken;
    for (auto session : *sessions) {
        found.seenSessions.insert(session);
        auto handles = m_admin.handles(session, error);
        if (!handles)
            continue;
        // Idle handles heaped up by one participant must not make every
        // round (and so the removal of the next impostor) slower.
        if (handles->size() > view.handleLimit) {
            removeImpostor(session, "held more handles than a lesson needs", "", std::to_string(handles->size()));
            continue;
        }
        for (auto handle : *handles)
            checkHandle(session, handle, view, found);
        auto token = found.sessionTokens.find(session);
        if (token != found.sessionTokens.end())
            sessionsOfToken[token->second].push_back(session);
        else if (auto known = view.sessionTokens.find(session); known != view.sessionTokens.end())
            sessionsOfToken[known->second].push_back(session);
    }
    for (auto& [token, list] : sessionsOfToken) {
        if (list.size() <= kSessionsPerToken)
            continue;
        // The newest ones stay: a program that joins again opens a new
        // session, and the one it left behind is the one to end.
        std::stable_partition(list.begin(), list.end(), [&](std::uint64_t session) { return view.sessionTokens.contains(session); });
        for (std::size_t i = 0; i + kSessionsPerToken < list.size(); ++i)
            removeImpostor(list[i], "opened more sessions with one token than a lesson needs", "", std::to_string(list.size()));
    }

    std::lock_guard lock(m_mutex);
    m_checkedHandles.insert(found.checked.begin(), found.checked.end());
    // Handles and sessions that are gone are forgotten.
    std::erase_if(m_checkedHandles, [&](std::uint64_t handle) { return !found.seenHandles.contains(handle); });
    for (const auto& [session, token] : found.sessionTokens)
        m_sessionTokens.emplace(session, token);
    std::erase_if(m_sessionTokens, [&](const auto& entry) { return !found.seenSessions.contains(entry.first); });
}

void MediaRooms::checkHandle(std::uint64_t session, std::uint64_t handle, const WatchView& view, WatchFindings& found)
{
    found.seenHandles.insert(handle);
    if (view.checked.contains(handle))
        return;
    std::string error;
    auto answer = m_admin.call("/" + std::to_string(session) + "/" + std::to_string(handle), { { "janus", "handle_info" } }, error);
    if (!answer)
        return;
    Json info = answer->value("info", Json::object());
    std::string token = info.value("token", Json()).is_string() ? info["token"].get<std::string>() : std::string();
    if (!token.empty() && !view.sessionTokens.contains(session))
        found.sessionTokens.emplace(session, token);
    Json state = info.value("plugin_specific", Json::object());
    if (info.value("plugin", std::string()) != MediaServerAdmin::kVideoRoomPlugin || !state.is_object()
        || !state.contains("type") || !state.contains("room"))
        return; // not in a room yet: looked at again next round
    std::string room = state["room"].is_string() ? state["room"].get<std::string>() : platform::compactJson(state["room"]);
    found.checked.insert(handle);
    if (!view.rooms.contains(room))
        return;
    auto issued = view.tokens.find(token);
    bool tokenOfRoom = issued != view.tokens.end() && issued->second.room == room;
    std::string type = state.value("type", std::string());
    if (type == "publisher") {
        // One canonical text: an id that only reads as the user's ("01001",
        // "1001 ", a number) is not his.
        Json id = state.value("id", Json());
        if (tokenOfRoom && id.is_string() && id.get<std::string>() == issued->second.userId)
            return;
        std::string idText = id.is_string() ? id.get<std::string>() : platform::compactJson(id);
        if (issued != view.tokens.end())
            revoke({ token });
        if (id.is_string())
            kick(room, idText);
        removeImpostor(session, "published under an id not issued to him", room, idText);
        return;
    }
    if (!tokenOfRoom)
        removeImpostor(session, "entered without a token of the room", room, type);
}

void MediaRooms::removeImpostor(std::uint64_t session, const char* why, const std::string& room, const std::string& detail)
{
    std::fprintf(stderr, "lesson-service: removed a media session that %s (room \"%s\": %s)\n", why, room.c_str(),
        platform::compactJson(Json(detail)).c_str());
    ++m_impostorsRemoved;
    m_admin.destroySession(session);
}

} // namespace lessonservice
