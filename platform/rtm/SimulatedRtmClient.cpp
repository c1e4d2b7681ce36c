/*
 * Each client call is handed to the simulated service, or completes through completeWithoutService
 * once the service is gone. The client owns its channel objects by id in m_channels: createChannel
 * fills that map and destroyChannel empties it. Destroying a joined channel is reported to the
 * service, and so is the client's own destruction. setSession stores the session number and user
 * id passed in at log-in and log-out.
 */
#include "platform/rtm/SimulatedRtmClient.h"

#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/rtm/SimulatedRtmChannel.h"

namespace platform {

SimulatedRtmClient::SimulatedRtmClient(
    std::weak_ptr<SimulatedMessagingService> service, std::string appId, std::weak_ptr<RtmClientDelegate> delegate)
    : m_service(std::move(service))
    , m_appId(std::move(appId))
    , m_delegate(std::move(delegate))
{
}

SimulatedRtmClient::~SimulatedRtmClient()
{
    if (auto service = m_service.lock())
        service->clientReleased(*this);
}

void SimulatedRtmClient::login(const std::string& token, const std::string& userId, RtmCompletion completion)
{
    if (auto service = m_service.lock())
        service->login(*this, token, userId, std::move(completion));
    else
        SimulatedMessagingService::completeWithoutService(std::move(completion));
}

void SimulatedRtmClient::logout(RtmCompletion completion)
{
    if (auto service = m_service.lock())
        service->logout(*this, std::move(completion));
    else
        SimulatedMessagingService::completeWithoutService(std::move(completion));
}

std::shared_ptr<RtmChannel> SimulatedRtmClient::createChannel(
    const std::string& channelId, std::weak_ptr<RtmChannelDelegate> delegate)
{
    // Like the kit: no channel for an unusable id, and one object per id.
    if (channelId.empty() || channelId.size() > 64 || m_channels.contains(channelId))
        return nullptr;
    // weak_from_this is only set when the client is held by a shared_ptr; otherwise the channel
    // gets an empty client pointer and an empty app id.
    auto channel = std::make_shared<SimulatedRtmChannel>(m_service, weak_from_this(), channelId, std::move(delegate));
    // The map holds the strong reference, so the channel lives on after the caller drops its copy,
    // until destroyChannel.
    m_channels[channelId] = channel;
    return channel;
}

void SimulatedRtmClient::destroyChannel(const std::string& channelId)
{
    auto found = m_channels.find(channelId);
    if (found == m_channels.end())
        return;
    // Copied out before the erase so the channel stays alive while the service is told about it,
    // even if the map held the last reference.
    auto channel = found->second;
    m_channels.erase(found);
    if (auto service = m_service.lock(); service && channel->isJoined())
        service->channelReleased(*channel);
}

void SimulatedRtmClient::sendMessageToPeer(
    const RtmMessage& message, const std::string& peerId, const RtmSendMessageOptions& options, RtmCompletion completion)
{
    if (auto service = m_service.lock())
        service->sendMessageToPeer(*this, message, peerId, options, std::move(completion));
    else
        SimulatedMessagingService::completeWithoutService(std::move(completion));
}

void SimulatedRtmClient::setSession(std::uint64_t session, std::string userId)
{
    m_session = session;
    m_userId = std::move(userId);
}

} // namespace platform
