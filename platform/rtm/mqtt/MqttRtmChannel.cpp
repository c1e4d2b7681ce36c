/*
 * Forwards each channel call to its client, which it holds weakly. Once that client is gone, the
 * completion is answered with NotLoggedIn for a join and NotInChannel for a leave or a send. It
 * goes through MqttRtmClient::complete, which posts a non-empty completion to the main thread
 * instead of calling it in place.
 */
#include "platform/rtm/mqtt/MqttRtmChannel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/rtm/mqtt/MqttRtmClient.h"

namespace platform {

MqttRtmChannel::MqttRtmChannel(
    std::weak_ptr<MqttRtmClient> client, std::string channelId, std::weak_ptr<RtmChannelDelegate> delegate)
    : m_client(std::move(client))
    , m_channelId(std::move(channelId))
    , m_delegate(std::move(delegate))
{
}

MqttRtmChannel::~MqttRtmChannel()
{
    // A channel dropped while Joining or Joined is reported to its client. One already Out is not.
    if (auto client = m_client.lock(); client && m_state != State::Out)
        client->channelReleased(*this);
}

void MqttRtmChannel::join(RtmCompletion completion)
{
    if (auto client = m_client.lock())
        client->join(*this, std::move(completion));
    else
        MqttRtmClient::complete(std::move(completion), RtmError::NotLoggedIn);
}

void MqttRtmChannel::leave(RtmCompletion completion)
{
    if (auto client = m_client.lock())
        client->leave(*this, std::move(completion));
    else
        MqttRtmClient::complete(std::move(completion), RtmError::NotInChannel);
}

void MqttRtmChannel::sendMessage(const RtmMessage& message, RtmCompletion completion)
{
    if (auto client = m_client.lock())
        client->sendChannelMessage(*this, message, std::move(completion));
    else
        MqttRtmClient::complete(std::move(completion), RtmError::NotInChannel);
}

} // namespace platform
