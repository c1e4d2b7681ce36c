/*
 * Declares the simulated channel. Its public calls go to the service, and the service keeps its
 * per-channel state here through client(), appId(), membership() and delegate(). Service, client
 * and delegate are all held weakly, so a channel never keeps them alive, and client() or
 * delegate() may return null once they are gone.
 */
#pragma once

#include "platform/rtm/RtmChannel.h"
#include "platform/rtm/RtmChannelDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SimulatedMessagingService;
class SimulatedRtmClient;

// A channel object of a simulated client.
class SimulatedRtmChannel final : public RtmChannel, public std::enable_shared_from_this<SimulatedRtmChannel> {
public:
    SimulatedRtmChannel(std::weak_ptr<SimulatedMessagingService> service, std::weak_ptr<SimulatedRtmClient> client,
        std::string channelId, std::weak_ptr<RtmChannelDelegate> delegate);
    ~SimulatedRtmChannel() override;

    const std::string& channelId() const override { return m_channelId; }
    void join(RtmCompletion completion) override;
    void leave(RtmCompletion completion) override;
    void sendMessage(const RtmMessage& message, RtmCompletion completion) override;

    // --- state kept for the service
    std::shared_ptr<SimulatedRtmClient> client() const { return m_client.lock(); }
    const std::string& appId() const { return m_appId; }
    // Zero stands for not joined, so any membership value set on join must be nonzero for isJoined
    // to hold.
    bool isJoined() const { return m_membership != 0; }
    // Changes at every join and leave, like the client's session.
    std::uint64_t membership() const { return m_membership; }
    void setMembership(std::uint64_t membership) { m_membership = membership; }
    std::shared_ptr<RtmChannelDelegate> delegate() const { return m_delegate.lock(); }

private:
    std::weak_ptr<SimulatedMessagingService> m_service;
    std::weak_ptr<SimulatedRtmClient> m_client;
    // Stays empty when the client was already gone at construction.
    std::string m_appId;
    std::string m_channelId;
    std::weak_ptr<RtmChannelDelegate> m_delegate;
    // Zero from the start, so a new channel counts as not joined until setMembership gives it
    // another value.
    std::uint64_t m_membership { 0 };
};

} // namespace platform
