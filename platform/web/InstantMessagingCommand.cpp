/*
 * Converts a command to and from one JSON text; fromText accepts exactly the shape text() writes,
 * with the time optional.
 */
#include "platform/web/InstantMessagingCommand.h"

#include "platform/foundation/Json.h"

namespace platform {

std::string InstantMessagingCommand::text() const
{
    Json command { { "type", "cmd" }, { "action", action }, { "ext", { { "extra", extra } } } };
    if (sentAtMillis)
        command["time"] = *sentAtMillis;
    return compactJson(command);
}

std::optional<InstantMessagingCommand> InstantMessagingCommand::fromText(std::string_view text)
{
    auto parsed = parseJson(text);
    // A missing "type" reads as null, which never equals "cmd", so such a text is rejected.
    if (!parsed || !parsed->is_object() || parsed->value("type", Json()) != "cmd")
        return std::nullopt;
    auto action = parsed->find("action");
    auto ext = parsed->find("ext");
    if (action == parsed->end() || !action->is_string() || ext == parsed->end() || !ext->is_object())
        return std::nullopt;
    auto extra = ext->find("extra");
    if (extra == ext->end() || !extra->is_string())
        return std::nullopt;
    InstantMessagingCommand command { action->get<std::string>(), extra->get<std::string>(), std::nullopt };
    // A time that is missing or not an integer, such as 1.5, leaves sentAtMillis empty instead of
    // rejecting the command.
    if (auto time = parsed->find("time"); time != parsed->end() && time->is_number_integer())
        command.sentAtMillis = time->get<std::int64_t>();
    return command;
}

} // namespace platform
