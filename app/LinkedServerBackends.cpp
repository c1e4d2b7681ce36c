#include "app/ServerBackendMakers.h"

#include "platform/rtc/janus/JanusRtcBackend.h"
#include "platform/rtm/mqtt/MqttRtmBackend.h"

namespace {

std::shared_ptr<platform::RtmBackend> makeBroker(const platform::BrokerAddress& address)
{
    return std::make_shared<platform::MqttRtmBackend>(address);
}

std::shared_ptr<platform::JanusRtcBackend> makeMediaServer(const platform::SfuAddress& address)
{
    return std::make_shared<platform::JanusRtcBackend>(address);
}

const ServerBackendMakers kLinked { makeBroker, makeMediaServer };

} // namespace

ServerBackendMakers linkedServerBackendMakers() { return kLinked; }

// The network module's entry, looked up by name; everything else the back
// ends use (log, run loop, HTTP, audio devices) is the loading program's.
extern "C" const ServerBackendMakers* lessonServerBackendMakers() { return &kLinked; }
