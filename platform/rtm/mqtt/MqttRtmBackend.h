#pragma once

#include "platform/rtm/RtmBackend.h"
#include "platform/rtm/mqtt/BrokerAddress.h"
#include "platform/rtm/mqtt/MqttConnectionSettings.h"

namespace platform {

// The networked messaging service: clients talk to an MQTT broker
// (mosquitto) at one address, each on a network thread of its own.
class MqttRtmBackend final : public RtmBackend {
public:
    explicit MqttRtmBackend(BrokerAddress address, MqttConnectionSettings settings = {});

    std::shared_ptr<RtmClient> createClient(
        const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate) override;

    const BrokerAddress& address() const { return m_address; }

private:
    BrokerAddress m_address;
    MqttConnectionSettings m_settings;
};

} // namespace platform
