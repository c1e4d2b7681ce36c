#pragma once

#include "platform/rtm/RtmClient.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mqtttest {

// A user of the messaging service in a test: one client on the current
// backend, at most one channel, and a record of everything that reached it.
class BrokerUser final : public platform::RtmClientDelegate,
                         public platform::RtmChannelDelegate,
                         public std::enable_shared_from_this<BrokerUser> {
public:
    struct Received {
        std::string senderId;
        // Empty for a peer message.
        std::string channelId;
        std::string text;
    };
    struct StateChange {
        platform::RtmConnectionState state;
        platform::RtmConnectionChangeReason reason;
        bool operator==(const StateChange&) const = default;
    };

    static std::shared_ptr<BrokerUser> create(std::string appId, std::string userId);

    void login(const std::string& token);
    void logout();
    void join(const std::string& channelId);
    void leave();
    void sendToChannel(const std::string& text);
    void sendToPeer(const std::string& peerId, const std::string& text);

    const std::string& userId() const { return m_userId; }
    const std::shared_ptr<platform::RtmClient>& client() const { return m_client; }
    const std::shared_ptr<platform::RtmChannel>& channel() const { return m_channel; }
    // Completion codes in the order they arrived.
    std::vector<int> results;
    std::vector<Received> received;
    std::vector<std::string> joined;
    std::vector<std::string> left;
    // What the channel showed, in order: "+id" joined, "-id" left, "id: text" a message.
    std::vector<std::string> channelEvents;
    std::vector<StateChange> states;

    std::optional<int> lastResult() const { return results.empty() ? std::nullopt : std::optional(results.back()); }

    void connectionStateChanged(platform::RtmClient&, platform::RtmConnectionState, platform::RtmConnectionChangeReason) override;
    void messageReceivedFromPeer(platform::RtmClient&, const platform::RtmMessage&, const std::string& peerId) override;
    void messageReceived(platform::RtmChannel&, const platform::RtmMessage&, const platform::RtmMember&) override;
    void memberJoined(platform::RtmChannel&, const platform::RtmMember&) override;
    void memberLeft(platform::RtmChannel&, const platform::RtmMember&) override;

private:
    BrokerUser(std::string appId, std::string userId);
    platform::RtmCompletion record();

    std::string m_appId;
    std::string m_userId;
    std::shared_ptr<platform::RtmClient> m_client;
    std::shared_ptr<platform::RtmChannel> m_channel;
};

} // namespace mqtttest
