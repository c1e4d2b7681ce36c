// The watch of MediaRooms: what the media server does not check itself.
#include "tools/lesson-service/MediaRooms.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/AnswerFields.h"
#include "tools/lesson-service/MediaToken.h"

#include <algorithm>

namespace lessonservice {

namespace {

std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whom and which room `token` was handed out for: as kept while it is
// (live or retired), and as the token itself says once it is no longer kept
// (renewed away more often than retired tokens are kept), which is for as
// long as the session opened with it lives. A token of the older form names
// nobody once it is no longer kept.
std::optional<MediaTokenOwner> ownerOf(const std::string& token, const std::map<std::string, MediaRoomsState::Issued>& kept)
{
    if (auto issued = kept.find(token); issued != kept.end())
        return MediaTokenOwner { issued->second.userId, issued->second.room };
    return ownerOfMediaToken(token);
}

} // namespace

void MediaRooms::watchOnce(std::int64_t now)
{
    std::vector<std::pair<std::string, std::string>> expired; // token, room
    WatchView view;
    {
        std::lock_guard lock(m_mutex);
        std::set<std::string> users;
        for (auto it = m_state.tokens.begin(); it != m_state.tokens.end();) {
            // A request that presents it is under way: it expires once
            // that is decided (a renewal that came in time renews it).
            if (it->second.expiresAt > now || m_presented.contains(it->first)) {
                ++it;
                continue;
            }
            // It admits nothing more, but what its holder attached with it stays his a while.
            expired.emplace_back(it->first, it->second.room);
            auto retired = it->second;
            retired.expiresAt += m_settings.tokenLifetimeSeconds;
            m_state.retired[it->first] = retired;
            users.insert(retired.userId);
            it = m_state.tokens.erase(it);
        }
        for (const auto& user : users)
            trimRetiredLocked(user);
        auto retiredBefore = m_state.retired.size();
        std::erase_if(m_state.retired, [now](const auto& entry) { return entry.second.expiresAt <= now; });
        if (!expired.empty() || retiredBefore != m_state.retired.size())
            saveLocked();
        view = watchViewLocked(now);
    }
    for (const auto& [token, room] : expired)
        revokeOnServer(token, room);

    std::string error;
    auto sessions = m_admin.sessions(error);
    if (!sessions)
        return;
    // Sessions seen holding handles are judged first: however many fresh
    // sessions a flood makes meanwhile, an impostor in one of them is
    // removed after the same few calls.
    std::stable_partition(sessions->begin(), sessions->end(),
        [&view](std::uint64_t session) { return view.sessionTokens.contains(session); });
    WatchFindings found;
    for (auto session : *sessions) {
        found.seenSessions.insert(session);
        auto handles = m_admin.handles(session, error);
        if (!handles)
            continue;
        found.handleCounts[session] = handles->size();
        if (handles->empty()) {
            found.emptySessions.insert(session);
            continue;
        }
        judgeSession(session, *handles, view, found);
    }

    std::vector<std::uint64_t> toEnd;
    std::map<std::string, std::string> caught; // user, why
    {
        std::lock_guard lock(m_mutex);
        bool learned = false;
        for (auto handle : found.checked)
            learned = m_checkedHandles.insert(handle).second || learned;
        // Handles and sessions that are gone are forgotten; but not a handle
        // of a session whose handles could not be read this round, which
        // would be checked again against a token long renewed away.
        if (found.handleCounts.size() == found.seenSessions.size())
            learned = std::erase_if(m_checkedHandles, [&](std::uint64_t handle) { return !found.seenHandles.contains(handle); }) > 0
                || learned;
        for (const auto& [session, token] : found.sessionTokens)
            learned = m_sessionTokens.emplace(session, latestRenewalLocked(token)).second || learned;
        for (const auto& token : found.usedTokens)
            if (Issued* issued = issuedLocked(token); issued && !issued->used) {
                issued->used = true;
                learned = true;
            }
        learned = std::erase_if(m_sessionTokens, [&](const auto& entry) { return !found.seenSessions.contains(entry.first); }) > 0
            || learned;
        // Kept for a service started again; nothing answered waits for it.
        if (learned)
            saveLocked();
        toEnd = sessionsOverBoundsLocked(found, caught);
    }
    // One line for however many: a flood of empty sessions is told, not copied.
    if (!toEnd.empty())
        logMediaLine({},
            "lesson-service: removed " + std::to_string(toEnd.size())
                + " media sessions that were empty too long or opened with a revoked token",
            now);
    for (auto session : toEnd) {
        ++m_impostorsRemoved;
        endSession(session);
    }
    for (const auto& [user, why] : caught)
        catchUser(user, why, now);
}

MediaRooms::WatchView MediaRooms::watchViewLocked(std::int64_t now) const
{
    WatchView view;
    view.now = now;
    for (const auto& [name, room] : m_state.rooms)
        view.rooms.insert(name);
    view.handleLimit = handleLimitLocked();
    view.tokens = m_state.retired;
    for (const auto& [token, issued] : m_state.tokens)
        view.tokens[token] = issued;
    view.checked = m_checkedHandles;
    view.sessionTokens = m_sessionTokens;
    return view;
}

void MediaRooms::judgeSession(
    std::uint64_t session, const std::vector<std::uint64_t>& handles, const WatchView& view, WatchFindings& found)
{
    // Idle handles heaped up by one participant must not make every
    // round (and so the removal of the next impostor) slower: one is
    // read to learn whose they are, the session ends unread.
    if (handles.size() > view.handleLimit) {
        checkHandle(session, handles.front(), view, found);
        std::string token;
        if (auto learned = found.sessionTokens.find(session); learned != found.sessionTokens.end())
            token = learned->second;
        else if (auto known = view.sessionTokens.find(session); known != view.sessionTokens.end())
            token = known->second;
        auto owner = ownerOf(token, view.tokens);
        if (owner)
            catchUser(owner->userId, "holding a session of " + std::to_string(handles.size()) + " handles", view.now);
        if (!found.removedSessions.contains(session))
            removeImpostor(session, "held more handles than a lesson needs", "", std::to_string(handles.size()),
                owner ? owner->userId : std::string(), view.now);
        found.removedSessions.insert(session);
        return;
    }
    for (auto handle : handles) {
        checkHandle(session, handle, view, found);
        if (found.removedSessions.contains(session))
            return;
    }
}

void MediaRooms::endSessionsJudged(const std::vector<std::uint64_t>& sessions, const WatchView& view)
{
    WatchFindings found;
    for (auto session : sessions) {
        // Looked at as the watch would before it goes: ending it unjudged
        // would let a user who took another's id out of the watch's sight.
        std::string error;
        if (auto handles = m_admin.handles(session, error); handles && !handles->empty())
            judgeSession(session, *handles, view, found);
        if (!found.removedSessions.contains(session))
            endSession(session);
    }
}

std::string MediaRooms::latestRenewalLocked(std::string token) const
{
    auto issuedOf = [this](const std::string& of) -> const Issued* {
        if (auto live = m_state.tokens.find(of); live != m_state.tokens.end())
            return &live->second;
        if (auto retired = m_state.retired.find(of); retired != m_state.retired.end())
            return &retired->second;
        return nullptr;
    };
    // Only to a successor still kept (one let go since leads nowhere); a
    // renewal under way names none yet, and moves the session on itself
    // as it stores its successor. Each step is a token still kept, so the
    // walk ends within them all.
    for (std::size_t steps = 0; steps <= m_state.tokens.size() + m_state.retired.size(); ++steps) {
        const Issued* issued = issuedOf(token);
        if (!issued || issued->renewedTo.empty() || !issuedOf(issued->renewedTo))
            break;
        token = issued->renewedTo;
    }
    return token;
}

std::size_t MediaRooms::handleLimitLocked() const
{
    int largestRoom = 0;
    for (const auto& [name, room] : m_state.rooms)
        largestRoom = std::max(largestRoom, room.publishers);
    return static_cast<std::size_t>(largestRoom) + kSpareHandlesPerSession;
}

std::vector<std::uint64_t> MediaRooms::sessionsOverBoundsLocked(const WatchFindings& found, std::map<std::string, std::string>& caught)
{
    // Read against the state as it is now, not as the round began: a token
    // handed out meanwhile is known, one revoked meanwhile is not.
    auto nowMs = steadyMilliseconds();
    std::vector<std::uint64_t> ending;
    std::map<std::string, std::vector<std::uint64_t>> sessionsOfUser;
    std::vector<std::pair<std::int64_t, std::uint64_t>> empty; // since, session
    std::size_t handleLimit = handleLimitLocked();
    for (auto session : found.seenSessions) {
        if (!found.handleCounts.contains(session) || found.removedSessions.contains(session))
            continue; // not read this round, or ended already
        if (found.emptySessions.contains(session)) {
            // A session nobody attaches to holds nothing of a lesson; many
            // at once would make every round slower.
            auto since = m_emptySince.emplace(session, nowMs).first->second;
            if (nowMs - since >= m_settings.emptySessionMilliseconds)
                ending.push_back(session);
            else
                empty.emplace_back(since, session);
            continue;
        }
        m_emptySince.erase(session);
        auto token = m_sessionTokens.find(session);
        if (token == m_sessionTokens.end())
            continue; // its handles could not be read yet
        const Issued* issued = nullptr;
        if (auto live = m_state.tokens.find(token->second); live != m_state.tokens.end())
            issued = &live->second;
        else if (auto retired = m_state.retired.find(token->second); retired != m_state.retired.end())
            issued = &retired->second;
        if (!issued) {
            // Revoked: what it opened ends with it.
            ending.push_back(session);
            continue;
        }
        sessionsOfUser[issued->userId].push_back(session);
    }
    if (empty.size() > kEmptySessionsAtOnce) {
        std::sort(empty.begin(), empty.end());
        for (std::size_t i = 0; i + kEmptySessionsAtOnce < empty.size(); ++i)
            ending.push_back(empty[i].second);
    }
    std::erase_if(m_emptySince, [&](const auto& entry) { return !found.seenSessions.contains(entry.first); });

    // What one user holds, across all his tokens.
    for (const auto& [user, list] : sessionsOfUser) {
        std::size_t handles = 0;
        for (auto session : list)
            handles += found.handleCounts.at(session);
        if (list.size() > kSessionsPerUser || handles > handleLimit * kSessionsOfHandlesPerUser)
            caught.emplace(user,
                "holding " + std::to_string(list.size()) + " sessions of " + std::to_string(handles) + " handles");
    }
    return ending;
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
    // Read only as the types the server gives: a handle whose answer reads
    // otherwise is taken as not in a room yet, and not as checked.
    const Json* info = fieldOf(*answer, "info", Json::value_t::object);
    if (!info)
        return;
    std::string token = textField(*info, "token");
    // Somebody attached with it: a successor that was, is no longer one whose answer was lost.
    if (!token.empty())
        found.usedTokens.insert(token);
    if (!token.empty() && !view.sessionTokens.contains(session))
        found.sessionTokens.emplace(session, token);
    const Json* state = fieldOf(*info, "plugin_specific", Json::value_t::object);
    const Json* type = state ? fieldOf(*state, "type", Json::value_t::string) : nullptr;
    if (textField(*info, "plugin") != MediaServerAdmin::kVideoRoomPlugin || !type || !state->contains("room"))
        return; // not in a room yet: looked at again next round
    const Json& roomField = (*state)["room"];
    std::string room = roomField.is_string() ? roomField.get<std::string>() : platform::compactJson(roomField);
    found.checked.insert(handle);
    if (!view.rooms.contains(room))
        return;
    auto owner = ownerOf(token, view.tokens);
    bool tokenOfRoom = owner && owner->room == room;
    if (*type == "publisher") {
        // One canonical text: an id that only reads as the user's ("01001",
        // "1001 ", a number) is not his.
        Json id = state->value("id", Json());
        if (tokenOfRoom && id.is_string() && id.get<std::string>() == owner->userId)
            return;
        std::string idText = id.is_string() ? id.get<std::string>() : platform::compactJson(id);
        // Held back before his session ends, so that the access he asks
        // for the moment he is out is already refused.
        if (owner)
            catchUser(owner->userId, "publishing as " + platform::compactJson(Json(idText)), view.now);
        // Ending his session detaches his handles, which takes him out of
        // the room. Nobody is kicked by the id: by the time the server
        // acted, its owner may have taken it back.
        removeImpostor(session, "published under an id not issued to him", room, idText, owner ? owner->userId : std::string(), view.now);
        found.removedSessions.insert(session);
        return;
    }
    if (!tokenOfRoom) {
        if (owner)
            catchUser(owner->userId, "entering another lesson's room", view.now);
        removeImpostor(session, "entered without a token of the room", room, type->get<std::string>(),
            owner ? owner->userId : std::string(), view.now);
        found.removedSessions.insert(session);
    }
}

void MediaRooms::removeImpostor(std::uint64_t session, const char* why, const std::string& room, const std::string& detail,
    const std::string& userId, std::int64_t now)
{
    logMediaLine(userId,
        "lesson-service: removed a media session that " + std::string(why) + " (room \"" + room
            + "\": " + platform::compactJson(Json(detail)) + ")",
        now);
    ++m_impostorsRemoved;
    endSession(session);
}

void MediaRooms::logMediaLine(const std::string& userId, const std::string& line, std::int64_t now)
{
    std::string source = userId.empty() ? std::string("sessions of no known user") : "user " + userId;
    LogBudget::Decision decision;
    {
        std::lock_guard lock(m_logMutex);
        decision = m_logBudget.take(source, line.size(), now);
    }
    logAsDecided(decision, "lesson-service: ", "about media " + source, line, logToStderr);
}

} // namespace lessonservice
