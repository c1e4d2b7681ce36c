/*
 * Turns the media rooms' state into JSON and back, and keeps it in a private file. toJson writes
 * rooms, live and retired tokens, the room names' key, sessions and checked handles. fromJson
 * checks each field's type and refuses the whole state at the first wrong one, while a missing
 * section stays empty. load and save read and replace the file, and undoRenewalsCutOff repairs a
 * loaded state's renewals whose successor is kept nowhere.
 */
#include "tools/lesson-service/MediaRoomsState.h"

#include "platform/foundation/Json.h"
#include "tools/lesson-service/PrivateFile.h"

#include <algorithm>
#include <charconv>

namespace lessonservice {

namespace {

// The optional fields are written only when set, so a token never renewed or used carries just
// room, user and expiry. issuedFromJson reads their absence back as empty, 0 and false, so a round
// trip keeps every token as it was.
Json issuedToJson(const std::map<std::string, MediaRoomsState::Issued>& tokens)
{
    Json out = Json::object();
    for (const auto& [token, issued] : tokens) {
        out[token] = { { "room", issued.room }, { "user", issued.userId }, { "expires_at", issued.expiresAt } };
        if (!issued.renewedTo.empty())
            out[token]["renewed_to"] = issued.renewedTo;
        if (issued.renewedAt != 0)
            out[token]["renewed_at"] = issued.renewedAt;
        if (issued.used)
            out[token]["used"] = true;
    }
    return out;
}

// A missing list counts as empty and passes. A single malformed entry fails the whole list, and
// fromJson then drops the state.
bool issuedFromJson(const Json& json, const char* key, std::map<std::string, MediaRoomsState::Issued>& tokens)
{
    auto list = json.find(key);
    if (list == json.end())
        return true;
    if (!list->is_object())
        return false;
    for (const auto& [token, entry] : list->items()) {
        if (!entry.is_object() || !entry.contains("room") || !entry["room"].is_string() || !entry.contains("user")
            || !entry["user"].is_string() || !entry.contains("expires_at") || !entry["expires_at"].is_number_integer()
            || (entry.contains("renewed_to") && !entry["renewed_to"].is_string())
            || (entry.contains("renewed_at") && !entry["renewed_at"].is_number_integer())
            || (entry.contains("used") && !entry["used"].is_boolean()))
            return false;
        // Both came later: a state without them knows of no renewal's moment, and of no use.
        tokens[token] = { entry["room"].get<std::string>(), entry["user"].get<std::string>(),
            entry["expires_at"].get<std::int64_t>(), entry.value("renewed_to", std::string()),
            entry.value("renewed_at", std::int64_t { 0 }), entry.value("used", false) };
    }
    return true;
}

// A session's id as the state's keys write it: decimal digits only.
std::optional<std::uint64_t> idFromText(const std::string& text)
{
    std::uint64_t id = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be digits, since from_chars takes no sign or spaces. "12a" fails because
    // `end` stops short, and a number beyond 64 bits fails with an error.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

} // namespace

bool MediaRoomsState::undoRenewalsCutOff(std::int64_t graceSeconds, std::int64_t lifetimeSeconds)
{
    // Each missing successor is mapped to the live token that named it, so the sessions moved onto
    // the successor can be handed back below.
    std::map<std::string, std::string> presentedOf; // by the successor kept nowhere
    for (auto& [token, issued] : tokens) {
        // A successor found among the live or retired tokens means a whole renewal, which is left
        // as it is. Only live tokens are looked at here.
        if (issued.renewedTo.empty() || tokens.contains(issued.renewedTo) || retired.contains(issued.renewedTo))
            continue;
        presentedOf[issued.renewedTo] = token;
        // Worked example: with a grace of 30, a lifetime of 14400 and an expiry of 1000, the new
        // expiry is max(1000, 1000 - 30 + 14400) = 15370. The token names no successor again, so
        // it can be renewed again.
        issued.renewedTo.clear();
        issued.renewedAt = 0;
        // The renewal cut the expiry to its moment and the grace (or left an
        // earlier one), and the token's own is not kept. No token handed out
        // before that moment lasts beyond a lifetime from it, which is what
        // the successor would have had: the token gets that, so that its
        // holder, who never learned of the renewal, renews it ahead of its end.
        issued.expiresAt = std::max(issued.expiresAt, issued.expiresAt - graceSeconds + lifetimeSeconds);
    }
    for (auto& [session, token] : sessions)
        if (auto presented = presentedOf.find(token); presented != presentedOf.end())
            token = presented->second;
    // True when any renewal was undone. Sessions under any other token are left as they were.
    return !presentedOf.empty();
}

Json MediaRoomsState::toJson() const
{
    // The rooms, tokens and retired sections are always written, even when empty.
    Json out { { "rooms", Json::object() }, { "tokens", issuedToJson(tokens) }, { "retired", issuedToJson(retired) } };
    for (const auto& [name, room] : rooms)
        out["rooms"][name] = { { "secret", room.secret }, { "publishers", room.publishers } };
    if (!roomNameKey.empty())
        out["room_name_key"] = roomNameKey;
    out["sessions"] = Json::object();
    for (const auto& [session, token] : sessions)
        out["sessions"][std::to_string(session)] = token;
    out["checked_handles"] = Json(checkedHandles);
    return out;
}

std::optional<MediaRoomsState> MediaRoomsState::fromJson(const Json& json, std::string& error)
{
    // The message is set first so every early refusal carries it, and it is cleared only on
    // success.
    error = "the media rooms' state is not an object of rooms and tokens";
    if (!json.is_object())
        return std::nullopt;
    MediaRoomsState state;
    if (auto rooms = json.find("rooms"); rooms != json.end()) {
        if (!rooms->is_object())
            return std::nullopt;
        for (const auto& [name, room] : rooms->items()) {
            if (!room.is_object() || !room.contains("secret") || !room["secret"].is_string()
                || room["secret"].get<std::string>().empty())
                return std::nullopt;
            // A missing or non-integer publisher count is read as 1. An empty secret was refused
            // above.
            state.rooms[name] = { room["secret"].get<std::string>(),
                room.value("publishers", Json(1)).is_number_integer() ? room.value("publishers", 1) : 1 };
        }
    }
    if (!issuedFromJson(json, "tokens", state.tokens) || !issuedFromJson(json, "retired", state.retired))
        return std::nullopt;
    if (auto key = json.find("room_name_key"); key != json.end()) {
        if (!key->is_string())
            return std::nullopt;
        state.roomNameKey = key->get<std::string>();
    }
    // Both came later: a state without them knows of no session yet.
    if (auto sessions = json.find("sessions"); sessions != json.end()) {
        if (!sessions->is_object())
            return std::nullopt;
        for (const auto& [id, token] : sessions->items()) {
            auto session = idFromText(id);
            // A session key must be decimal text and its token a string, or the whole state is
            // refused.
            if (!session || !token.is_string())
                return std::nullopt;
            state.sessions[*session] = token.get<std::string>();
        }
    }
    if (auto handles = json.find("checked_handles"); handles != json.end()) {
        if (!handles->is_array())
            return std::nullopt;
        for (const auto& handle : *handles) {
            // A handle must be an unsigned integer, so a negative or fractional one refuses the
            // state.
            if (!handle.is_number_unsigned())
                return std::nullopt;
            state.checkedHandles.insert(handle.get<std::uint64_t>());
        }
    }
    error.clear();
    return state;
}

std::optional<MediaRoomsState> MediaRoomsState::load(const std::filesystem::path& path, std::string& error)
{
    auto text = readPrivateFile(path, kMaxFileBytes, error);
    // A read that gives nothing and sets no error yields an empty state, which is the case of no
    // file. A read that sets an error is passed on as nothing.
    if (!text)
        return error.empty() ? std::optional<MediaRoomsState>(MediaRoomsState {}) : std::nullopt;
    auto json = platform::parseJson(*text);
    if (!json) {
        error = path.string() + " is not JSON";
        return std::nullopt;
    }
    auto state = fromJson(*json, error);
    // The path is put in front of fromJson's message, so it says which file is wrong.
    if (!state)
        error = path.string() + ": " + error;
    return state;
}

bool MediaRoomsState::save(const std::filesystem::path& path, std::string& error) const
{
    return replacePrivateFile(path, toJson().dump(), error);
}

} // namespace lessonservice
