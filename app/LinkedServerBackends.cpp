/*
 * Makes the broker and media-server back ends straight from the MQTT and Janus back ends linked
 * into this program. One table of the four makers serves both the linked callers, as a copy, and
 * the network module's C entry, by address, so a program that loads the module gets the same
 * functions.
 */
#include "app/ServerBackendMakers.h"

#include "platform/rtc/janus/JanusRtcBackend.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "platform/rtm/mqtt/MqttRtmBackend.h"

namespace {

std::shared_ptr<platform::RtmBackend> makeBroker(const platform::BrokerAddress& address)
{
    return std::make_shared<platform::MqttRtmBackend>(address);
}

std::shared_ptr<platform::RtcBackend> makeMediaServer(
    const platform::SfuAddress& address, bool stampCaptureTime, const MediaAccessRenewal& renewal)
{
    auto backend = std::make_shared<platform::JanusRtcBackend>(address);
    backend->setStampCaptureTime(stampCaptureTime);
    backend->setAccessRenewal(renewal);
    return backend;
}

std::shared_ptr<platform::JanusRtcEngine> mediaServerEngine(platform::RtcBackend& mediaServer)
{
    // The cast gives null for a back end of any other type, so this returns null and the renewal
    // below then does nothing.
    auto* janus = dynamic_cast<platform::JanusRtcBackend*>(&mediaServer);
    return janus ? janus->engine() : nullptr;
}

void renewedMediaAccess(platform::RtcBackend& mediaServer, const platform::SfuAddress& fresh)
{
    if (auto engine = mediaServerEngine(mediaServer))
        engine->takeRenewedAccess(fresh);
}

const ServerBackendMakers kLinked { makeBroker, makeMediaServer, mediaServerEngine, renewedMediaAccess };

} // namespace

// A copy of the same table the exported entry points to.
ServerBackendMakers linkedServerBackendMakers() { return kLinked; }

// The network module's entry, looked up by name; everything else the back
// ends use (log, run loop, HTTP, audio devices) is the loading program's.
extern "C" const ServerBackendMakers* lessonServerBackendMakers() { return &kLinked; }
