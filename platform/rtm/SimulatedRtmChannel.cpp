/*
 * Each channel call is handed to the simulated service, which applies the rules. If the service is
 * already gone, the completion is finished through completeWithoutService instead. The constructor
 * copies the owning client's app id once. The destructor reports a still-joined channel to the
 * service.
 */
#include "platform/rtm/SimulatedRtmChannel.h"

#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/rtm/SimulatedRtmClient.h"

namespace platform {

SimulatedRtmChannel::SimulatedRtmChannel(std::weak_ptr<SimulatedMessagingService> service,
    std::weak_ptr<SimulatedRtmClient> client, std::string channelId, std::weak_ptr<RtmChannelDelegate> delegate)
    : m_service(std::move(service))
    , m_client(std::move(client))
    , m_channelId(std::move(channelId))
    , m_delegate(std::move(delegate))
{
    // Copied now because the client may be gone by the time the service asks; if it is already
    // gone, the app id stays empty.
    if (auto owner = m_client.lock())
        m_appId = owner->appId();
}

SimulatedRtmChannel::~SimulatedRtmChannel()
{
    // Only a joined channel, one whose membership is not zero, is reported to the service.
    if (auto service = m_service.lock(); service && isJoined())
        service->channelReleased(*this);
}

void SimulatedRtmChannel::join(RtmCompletion completion)
{
    if (auto service = m_service.lock())
        service->join(*this, std::move(completion));
    else
        SimulatedMessagingService::completeWithoutService(std::move(completion));
}

void SimulatedRtmChannel::leave(RtmCompletion completion)
{
    if (auto service = m_service.lock())
        service->leave(*this, std::move(completion));
    else
        SimulatedMessagingService::completeWithoutService(std::move(completion));
}

void SimulatedRtmChannel::sendMessage(const RtmMessage& message, RtmCompletion completion)
{
    if (auto service = m_service.lock())
        service->sendChannelMessage(*this, message, std::move(completion));
    else
        SimulatedMessagingService::completeWithoutService(std::move(completion));
}

} // namespace platform
