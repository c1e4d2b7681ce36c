#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The topics of the networked messaging service. Every topic lives under the
// application's prefix, and the user a topic names last is always the one
// who publishes to it:
//
//   lesson/v1/<app>/online/<user>                    retained presence of the user's session;
//                                                    the connection's last will says "offline"
//   lesson/v1/<app>/channel/<channel>/member/<user>  retained membership of the user's session
//                                                    in a channel; emptied when the user leaves
//   lesson/v1/<app>/channel/<channel>/from/<user>    a message <user> sent to the channel
//   lesson/v1/<app>/peer/<to>/from/<user>            a message <user> sent to the user <to>
//
// The broker's access rules (resources/broker/acl) let a client publish only
// where <user> is its own log-in name, and read peer messages only where
// <to> is; so the sender a receiver reports is taken from the topic, which
// the broker vouches for, never from the payload.
//
// Each outside value (application id, channel id, user id) is exactly one
// level, percent-encoded: every byte outside [A-Za-z0-9-._~@] becomes %XX
// (upper-case hex), so '/', '+', '#', NUL or '%' in a value can never add a
// level or a wildcard. A received level is taken only in that canonical
// form; "%41" for "A", lower-case hex or a bare special byte does not parse.
struct MqttTopic {
    enum class Kind { Presence, Membership, ChannelMessage, PeerMessage };

    Kind kind { Kind::Presence };
    std::string appId;
    // The channel of a membership or channel message.
    std::string channelId;
    // The addressee of a peer message.
    std::string recipientId;
    // The user the topic names as its publisher.
    std::string userId;

    // Nothing for a topic outside the scheme or with a level that is not canonically encoded.
    static std::optional<MqttTopic> parse(std::string_view topic);

    static std::string encodeLevel(std::string_view value);
    static std::optional<std::string> decodeLevel(std::string_view level);
    // Whether the value is its own encoding: the broker's access rules match
    // a log-in name against a topic level as it stands.
    static bool isVerbatim(std::string_view value) { return encodeLevel(value) == value; }

    // --- topics to publish
    static std::string presence(std::string_view appId, std::string_view userId);
    static std::string membership(std::string_view appId, std::string_view channelId, std::string_view userId);
    static std::string channelMessage(std::string_view appId, std::string_view channelId, std::string_view userId);
    static std::string peerMessage(std::string_view appId, std::string_view recipientId, std::string_view userId);

    // --- subscriptions
    // Everybody's presence in the application.
    static std::string presenceFilter(std::string_view appId);
    static std::string membershipFilter(std::string_view appId, std::string_view channelId);
    // The user's own memberships in every channel (to clear those an earlier session left behind).
    static std::string ownMembershipsFilter(std::string_view appId, std::string_view userId);
    static std::string channelMessageFilter(std::string_view appId, std::string_view channelId);
    static std::string peerInboxFilter(std::string_view appId, std::string_view recipientId);
};

} // namespace platform
