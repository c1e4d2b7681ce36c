#pragma once

#include "platform/rtc/janus/SfuAddress.h"
#include "platform/rtm/mqtt/BrokerAddress.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class JanusRtcEngine;
class RtcBackend;
class RtmBackend;
}

// Makes the back ends on a lesson's own broker and media server. The
// client takes them from the network module, loaded when a lesson first
// names its servers, so that the media and broker libraries cost nothing at
// start; programs linked with the back ends themselves (the tests, the
// headless participant) use the linked makers.
// Asks the lesson service for a fresh access to the media server (the one a
// participant put out of his room needs before he joins again); hands on
// nothing when none comes.
using MediaAccessRenewal = std::function<void(std::function<void(std::optional<platform::SfuAddress>)>)>;

struct ServerBackendMakers {
    std::shared_ptr<platform::RtmBackend> (*broker)(const platform::BrokerAddress& address);
    // `stampCaptureTime`, for measuring: its engines stamp the capture time
    // into the camera picture.
    std::shared_ptr<platform::RtcBackend> (*mediaServer)(
        const platform::SfuAddress& address, bool stampCaptureTime, const MediaAccessRenewal& renewal);
    // The engine in use of a back end `mediaServer` made, if one is made.
    std::shared_ptr<platform::JanusRtcEngine> (*mediaServerEngine)(platform::RtcBackend& mediaServer);
    // Hands a renewed token that came by another road (a lesson access taken
    // again for messaging) to the engine in use of a back end `mediaServer` made.
    void (*renewedMediaAccess)(platform::RtcBackend& mediaServer, const platform::SfuAddress& fresh);
};

// From the module; each maker returns null, after a log line, when the
// module cannot be loaded.
ServerBackendMakers loadedServerBackendMakers();
// Why the client cannot hold the lesson in hand as it asks: a module it needs
// (the sound server's, and the network one when the lesson names its
// servers) does not load; nothing when all load. Loads them.
std::optional<std::string> loadedBackendsProblem();
// Linked in: only in programs that link app_linked_servers.
ServerBackendMakers linkedServerBackendMakers();

inline constexpr const char* kNetworkModuleFile = "liblesson-network.so";
// extern "C" const ServerBackendMakers* lessonServerBackendMakers();
inline constexpr const char* kNetworkModuleMakersSymbol = "lessonServerBackendMakers";
