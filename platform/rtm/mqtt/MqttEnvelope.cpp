/*
 * Builds and reads the service's small JSON payloads. Each writer builds a Json object and hands
 * it to compactJson. Each reader goes through parseObject, which refuses an empty or over-limit
 * payload and anything but a JSON object, then checks each field's type before taking it. A
 * message is checked twice: its text against the limit and UTF-8 before building, then the
 * finished payload again, since the added fields and escaping make it longer than the text.
 */
#include "platform/rtm/mqtt/MqttEnvelope.h"

#include "platform/foundation/Json.h"

namespace platform {

namespace {

// JSON carries only UTF-8 text; the strict writer says whether the text is.
bool isUtf8(std::string_view text)
{
    try {
        (void)Json(std::string(text)).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

std::optional<Json> parseObject(std::string_view payload)
{
    // The size limit holds for every kind, not only messages. An empty payload, which is how a
    // cleared membership arrives, never parses.
    if (payload.empty() || payload.size() > MqttEnvelope::kMaxMessageBytes)
        return std::nullopt;
    auto parsed = parseJson(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<std::string> stringAt(const Json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::optional<std::string> MqttEnvelope::message(std::string_view text, std::int64_t sentAtMillis)
{
    if (text.size() > kMaxMessageBytes || !isUtf8(text))
        return std::nullopt;
    auto payload = compactJson(Json { { "text", std::string(text) }, { "sentAt", sentAtMillis } });
    if (payload.size() > kMaxMessageBytes)
        return std::nullopt;
    return payload;
}

std::optional<MqttEnvelope::Message> MqttEnvelope::parseMessage(std::string_view payload, std::string& why)
{
    // Checked here as well as in parseObject so that `why` can name the size; parseObject would
    // refuse it with the generic reason.
    if (payload.size() > kMaxMessageBytes) {
        why = "its payload of " + std::to_string(payload.size()) + " bytes is over the limit";
        return std::nullopt;
    }
    auto object = parseObject(payload);
    if (!object) {
        why = "its payload is not a JSON object";
        return std::nullopt;
    }
    auto text = stringAt(*object, "text");
    auto sentAt = object->find("sentAt");
    // The send time must be a JSON integer: a fractional number such as 1.5 is refused.
    if (!text || sentAt == object->end() || !sentAt->is_number_integer()) {
        why = "its payload has no text and send time";
        return std::nullopt;
    }
    return Message { std::move(*text), sentAt->get<std::int64_t>() };
}

std::string MqttEnvelope::presence(const Presence& presence)
{
    return compactJson(Json { { "state", presence.online ? "online" : "offline" }, { "session", presence.session } });
}

std::optional<MqttEnvelope::Presence> MqttEnvelope::parsePresence(std::string_view payload)
{
    auto object = parseObject(payload);
    if (!object)
        return std::nullopt;
    auto state = stringAt(*object, "state");
    auto session = stringAt(*object, "session");
    // A state other than the two words, such as "away", or an empty session, makes the whole
    // presence unreadable.
    if (!state || !session || session->empty() || (*state != "online" && *state != "offline"))
        return std::nullopt;
    return Presence { *state == "online", std::move(*session) };
}

std::string MqttEnvelope::membership(std::string_view session)
{
    return compactJson(Json { { "session", std::string(session) } });
}

std::optional<std::string> MqttEnvelope::parseMembership(std::string_view payload)
{
    auto object = parseObject(payload);
    if (!object)
        return std::nullopt;
    auto session = stringAt(*object, "session");
    if (!session || session->empty())
        return std::nullopt;
    return session;
}

std::string MqttEnvelope::sync(std::uint64_t marker) { return compactJson(Json { { "sync", marker } }); }

std::optional<std::uint64_t> MqttEnvelope::parseSync(std::string_view payload)
{
    auto object = parseObject(payload);
    // Exactly one key, so {"sync": 7, "text": "x"} is refused. A negative marker such as -1 fails
    // the unsigned check, while {"sync": 7} gives 7.
    if (!object || object->size() != 1)
        return std::nullopt;
    auto marker = object->find("sync");
    if (marker == object->end() || !marker->is_number_unsigned())
        return std::nullopt;
    return marker->get<std::uint64_t>();
}

} // namespace platform
