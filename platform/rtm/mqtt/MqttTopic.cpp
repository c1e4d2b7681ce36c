/*
 * Builds and parses the broker topic strings of the messaging service, all under the fixed root
 * followed by the encoded application id. Each outside value passes through encodeLevel so that it
 * fills exactly one level, and parse uses decodeLevel to accept only that same canonical encoding.
 * The builders return concrete topics to publish, and the filter builders put '+' in the level
 * that varies. parse splits the rest of a topic after the root on '/' and chooses the kind from
 * the fixed words at level 1 and level 3.
 */
#include "platform/rtm/mqtt/MqttTopic.h"

#include <vector>

namespace platform {

namespace {

// Ends in '/', so prefix() only has to add the application level and another slash.
constexpr std::string_view kRoot { "lesson/v1/" };

bool isSafeByte(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '@';
}

int upperHexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

std::string prefix(std::string_view appId) { return std::string(kRoot) + MqttTopic::encodeLevel(appId) + "/"; }

// Returns every level, empty ones too: "a/b/" gives "a", "b" and "", and an empty topic gives one
// empty level. parse checks the count, and decodeLevel rejects an empty level.
std::vector<std::string_view> levelsOf(std::string_view topic)
{
    std::vector<std::string_view> levels;
    std::size_t start = 0;
    while (true) {
        auto slash = topic.find('/', start);
        levels.push_back(topic.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return levels;
        start = slash + 1;
    }
}

} // namespace

// Each unsafe byte becomes three characters, with the high nibble first: "a/b" gives "a%2Fb" and a
// space gives "%20". An empty value gives an empty level, and parse would not accept that level.
std::string MqttTopic::encodeLevel(std::string_view value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string level;
    level.reserve(value.size());
    for (char c : value) {
        // Go through unsigned char so that bytes at or above 0x80 shift and index hex[] as 0 to
        // 255.
        auto byte = static_cast<unsigned char>(c);
        if (isSafeByte(byte)) {
            level += c;
        } else {
            level += '%';
            level += hex[byte >> 4];
            level += hex[byte & 0xF];
        }
    }
    return level;
}

std::optional<std::string> MqttTopic::decodeLevel(std::string_view level)
{
    if (level.empty())
        return std::nullopt;
    std::string value;
    value.reserve(level.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
        auto byte = static_cast<unsigned char>(level[i]);
        if (isSafeByte(byte)) {
            value += level[i];
            continue;
        }
        // There must be two characters after '%': with "%4" (size 2, i 0), i + 2 is 2, which is
        // not below the size.
        if (byte != '%' || i + 2 >= level.size())
            return std::nullopt;
        int high = upperHexValue(level[i + 1]);
        int low = upperHexValue(level[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        auto decoded = static_cast<unsigned char>(high * 16 + low);
        // Only the canonical form: a safe byte is never escaped.
        if (isSafeByte(decoded))
            return std::nullopt;
        value += static_cast<char>(decoded);
        // Skip the two hex digits just read, so the next step lands on the byte after the escape.
        i += 2;
    }
    return value;
}

std::optional<MqttTopic> MqttTopic::parse(std::string_view topic)
{
    if (!topic.starts_with(kRoot))
        return std::nullopt;
    // Everything after the root: "lesson/v1/app/online/u" gives the levels "app", "online" and
    // "u".
    auto levels = levelsOf(topic.substr(kRoot.size()));
    // <app>/online/<user>, <app>/channel/<c>/member|from/<user>, <app>/peer/<to>/from/<user>
    auto decodeAll = [&levels](std::initializer_list<std::size_t> at) -> std::optional<std::vector<std::string>> {
        std::vector<std::string> values;
        for (auto index : at) {
            auto value = decodeLevel(levels[index]);
            if (!value)
                return std::nullopt;
            values.push_back(std::move(*value));
        }
        return values;
    };
    MqttTopic parsed;
    if (levels.size() == 3 && levels[1] == "online") {
        auto values = decodeAll({ 0, 2 });
        if (!values)
            return std::nullopt;
        parsed.kind = Kind::Presence;
        parsed.appId = (*values)[0];
        parsed.userId = (*values)[1];
        return parsed;
    }
    if (levels.size() != 5)
        return std::nullopt;
    // Level 3 tells membership from a message in the channel form. The peer form accepts only
    // "from".
    if (levels[1] == "channel" && (levels[3] == "member" || levels[3] == "from")) {
        parsed.kind = levels[3] == "member" ? Kind::Membership : Kind::ChannelMessage;
    } else if (levels[1] == "peer" && levels[3] == "from") {
        parsed.kind = Kind::PeerMessage;
    } else {
        return std::nullopt;
    }
    auto values = decodeAll({ 0, 2, 4 });
    if (!values)
        return std::nullopt;
    parsed.appId = (*values)[0];
    (parsed.kind == Kind::PeerMessage ? parsed.recipientId : parsed.channelId) = (*values)[1];
    parsed.userId = (*values)[2];
    return parsed;
}

std::string MqttTopic::presence(std::string_view appId, std::string_view userId)
{
    return prefix(appId) + "online/" + encodeLevel(userId);
}

std::string MqttTopic::membership(std::string_view appId, std::string_view channelId, std::string_view userId)
{
    return prefix(appId) + "channel/" + encodeLevel(channelId) + "/member/" + encodeLevel(userId);
}

std::string MqttTopic::channelMessage(std::string_view appId, std::string_view channelId, std::string_view userId)
{
    return prefix(appId) + "channel/" + encodeLevel(channelId) + "/from/" + encodeLevel(userId);
}

std::string MqttTopic::peerMessage(std::string_view appId, std::string_view recipientId, std::string_view userId)
{
    return prefix(appId) + "peer/" + encodeLevel(recipientId) + "/from/" + encodeLevel(userId);
}

std::string MqttTopic::presenceFilter(std::string_view appId) { return prefix(appId) + "online/+"; }

std::string MqttTopic::membershipFilter(std::string_view appId, std::string_view channelId)
{
    return prefix(appId) + "channel/" + encodeLevel(channelId) + "/member/+";
}

std::string MqttTopic::ownMembershipsFilter(std::string_view appId, std::string_view userId)
{
    return prefix(appId) + "channel/+/member/" + encodeLevel(userId);
}

std::string MqttTopic::channelMessageFilter(std::string_view appId, std::string_view channelId)
{
    return prefix(appId) + "channel/" + encodeLevel(channelId) + "/from/+";
}

std::string MqttTopic::peerInboxFilter(std::string_view appId, std::string_view recipientId)
{
    return prefix(appId) + "peer/" + encodeLevel(recipientId) + "/from/+";
}

} // namespace platform
