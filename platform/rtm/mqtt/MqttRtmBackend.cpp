/*
 * Holds one broker address and one set of connection settings, and hands both, with the
 * application id and delegate, to each new client it creates.
 */
#include "platform/rtm/mqtt/MqttRtmBackend.h"

#include "platform/rtm/mqtt/MqttRtmClient.h"

namespace platform {

MqttRtmBackend::MqttRtmBackend(BrokerAddress address, MqttConnectionSettings settings)
    : m_address(std::move(address))
    , m_settings(settings)
{
}

std::shared_ptr<RtmClient> MqttRtmBackend::createClient(
    const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate)
{
    return std::make_shared<MqttRtmClient>(m_address, m_settings, appId, std::move(delegate));
}

} // namespace platform
