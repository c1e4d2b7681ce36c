/*
 * Gives the client makers that look up the network module's exported table at each call and pass
 * the call on to it, returning null or doing nothing when the module cannot be found.
 * loadedBackendsProblem checks ahead of a lesson whether the modules it needs load: the sound
 * server's always, and the network one only when the lesson names a broker or a media server.
 */
#include "app/ServerBackendMakers.h"

#include "platform/audio/AudioSystem.h"
#include "platform/foundation/LoadableModule.h"
#include "services/account/LessonServers.h"

namespace {

const ServerBackendMakers* moduleMakers()
{
    using Entry = const ServerBackendMakers* (*)();
    // A failed lookup gives a null address, and the entry is then not called.
    auto entry = reinterpret_cast<Entry>(platform::LoadableModule::find(kNetworkModuleFile, kNetworkModuleMakersSymbol).address);
    return entry ? entry() : nullptr;
}

std::shared_ptr<platform::RtmBackend> loadedBroker(const platform::BrokerAddress& address)
{
    auto makers = moduleMakers();
    return makers ? makers->broker(address) : nullptr;
}

std::shared_ptr<platform::RtcBackend> loadedMediaServer(
    const platform::SfuAddress& address, bool stampCaptureTime, const MediaAccessRenewal& renewal)
{
    auto makers = moduleMakers();
    return makers ? makers->mediaServer(address, stampCaptureTime, renewal) : nullptr;
}

// Only a back end the module made reaches here, so the module is loaded.
std::shared_ptr<platform::JanusRtcEngine> loadedMediaServerEngine(platform::RtcBackend& mediaServer)
{
    auto makers = moduleMakers();
    return makers ? makers->mediaServerEngine(mediaServer) : nullptr;
}

void loadedRenewedMediaAccess(platform::RtcBackend& mediaServer, const platform::SfuAddress& fresh)
{
    if (auto makers = moduleMakers())
        makers->renewedMediaAccess(mediaServer, fresh);
}

} // namespace

ServerBackendMakers loadedServerBackendMakers()
{
    return { loadedBroker, loadedMediaServer, loadedMediaServerEngine, loadedRenewedMediaAccess };
}

std::optional<std::string> loadedBackendsProblem()
{
    if (auto problem = platform::AudioSystem::shared().soundServerModuleProblem())
        return problem;
    // A lesson without its own servers runs on the in-process services, so a missing network
    // module does not matter then.
    if (!LessonServers::broker() && !LessonServers::mediaServerUrl())
        return std::nullopt;
    auto network = platform::LoadableModule::find(kNetworkModuleFile, kNetworkModuleMakersSymbol);
    if (!network.address)
        return network.error;
    return std::nullopt;
}
