#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The payloads of the networked messaging service, small JSON objects:
//   message     {"text": "...", "sentAt": <Unix milliseconds>}
//   presence    {"state": "online" | "offline", "session": "<id>"}
//   membership  {"session": "<id>"}   (an empty payload clears it)
//   sync        {"sync": <number>}    (a client's marker to itself)
// None of them says who sent it: that is the topic's last level.
class MqttEnvelope {
public:
    // The largest message payload sent or taken; a longer one is refused by
    // the sender and dropped by the receiver.
    static constexpr std::size_t kMaxMessageBytes { 32 * 1024 };

    struct Message {
        std::string text;
        std::int64_t sentAtMillis { 0 };
    };
    struct Presence {
        bool online { false };
        std::string session;
    };

    // Nothing when the text is not UTF-8 or the payload would be over the limit.
    static std::optional<std::string> message(std::string_view text, std::int64_t sentAtMillis);
    // Nothing, with `why` set, for a payload that is not a message.
    static std::optional<Message> parseMessage(std::string_view payload, std::string& why);

    static std::string presence(const Presence& presence);
    static std::optional<Presence> parsePresence(std::string_view payload);

    static std::string membership(std::string_view session);
    // The session of a membership; nothing for an empty (cleared) or unreadable one.
    static std::optional<std::string> parseMembership(std::string_view payload);

    static std::string sync(std::uint64_t marker);
    static std::optional<std::uint64_t> parseSync(std::string_view payload);
};

} // namespace platform
