#pragma once

#include "platform/rtm/RtmClient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {

class SimulatedMessagingService;
class SimulatedRtmChannel;

// A messaging client of the simulated service. It only keeps its own state
// (who it is logged in as, its channel objects); the service applies the rules.
class SimulatedRtmClient final : public RtmClient, public std::enable_shared_from_this<SimulatedRtmClient> {
public:
    SimulatedRtmClient(std::weak_ptr<SimulatedMessagingService> service, std::string appId,
        std::weak_ptr<RtmClientDelegate> delegate);
    ~SimulatedRtmClient() override;

    const std::string& appId() const override { return m_appId; }
    void login(const std::string& token, const std::string& userId, RtmCompletion completion) override;
    void logout(RtmCompletion completion) override;
    std::shared_ptr<RtmChannel> createChannel(
        const std::string& channelId, std::weak_ptr<RtmChannelDelegate> delegate) override;
    void destroyChannel(const std::string& channelId) override;
    void sendMessageToPeer(const RtmMessage& message, const std::string& peerId, const RtmSendMessageOptions& options,
        RtmCompletion completion) override;

    // --- state kept for the service
    bool isLoggedIn() const { return m_session != 0; }
    const std::string& userId() const { return m_userId; }
    // Changes at every log-in and log-out, so that events meant for an ended
    // session are never delivered to a later one.
    std::uint64_t session() const { return m_session; }
    void setSession(std::uint64_t session, std::string userId);
    const std::map<std::string, std::shared_ptr<SimulatedRtmChannel>>& channels() const { return m_channels; }
    std::shared_ptr<RtmClientDelegate> delegate() const { return m_delegate.lock(); }

private:
    std::weak_ptr<SimulatedMessagingService> m_service;
    std::string m_appId;
    std::weak_ptr<RtmClientDelegate> m_delegate;
    std::string m_userId;
    std::uint64_t m_session { 0 };
    std::map<std::string, std::shared_ptr<SimulatedRtmChannel>> m_channels;
};

} // namespace platform
