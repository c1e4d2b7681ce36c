#pragma once

#include "platform/rtm/RtmClient.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A remote participant that a test scripts through the simulated messaging
// service: it logs in, joins a channel, sends and keeps what reaches it.
// Its operations answer after the service's delivery delay, like everyone's.
class SimulatedMessagingParticipant final : public RtmClientDelegate,
                                            public RtmChannelDelegate,
                                            public std::enable_shared_from_this<SimulatedMessagingParticipant> {
public:
    struct Received {
        // Who the service says sent it.
        std::string senderId;
        // Empty for a peer message.
        std::string channelId;
        std::string text;
    };

    static std::shared_ptr<SimulatedMessagingParticipant> create(std::string appId, std::string userId);

    const std::string& userId() const { return m_userId; }
    void login(const std::string& token = "token");
    void logout();
    void joinChannel(const std::string& channelId);
    void leaveChannel();
    void sendToChannel(const std::string& text);
    void sendToPeer(const std::string& peerId, const std::string& text);

    // The code of the last completed operation, if any has completed.
    std::optional<int> lastResult() const { return m_lastResult; }
    const std::vector<Received>& received() const { return m_received; }
    const std::vector<RtmMember>& joinedMembers() const { return m_joined; }
    const std::vector<RtmMember>& leftMembers() const { return m_left; }
    const std::vector<RtmConnectionState>& connectionStates() const { return m_states; }
    void clearReceived() { m_received.clear(); }

    // --- delegate events
    void connectionStateChanged(RtmClient&, RtmConnectionState, RtmConnectionChangeReason) override;
    void messageReceivedFromPeer(RtmClient&, const RtmMessage&, const std::string& peerId) override;
    void messageReceived(RtmChannel&, const RtmMessage&, const RtmMember&) override;
    void memberJoined(RtmChannel&, const RtmMember&) override;
    void memberLeft(RtmChannel&, const RtmMember&) override;

    SimulatedMessagingParticipant(std::string appId, std::string userId);

private:
    RtmCompletion recordResult();

    std::string m_appId;
    std::string m_userId;
    std::shared_ptr<RtmClient> m_client;
    std::shared_ptr<RtmChannel> m_channel;
    std::optional<int> m_lastResult;
    std::vector<Received> m_received;
    std::vector<RtmMember> m_joined;
    std::vector<RtmMember> m_left;
    std::vector<RtmConnectionState> m_states;
};

} // namespace platform
