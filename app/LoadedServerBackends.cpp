#include "app/ServerBackendMakers.h"

#include "platform/foundation/LoadableModule.h"

namespace {

const ServerBackendMakers* moduleMakers()
{
    using Entry = const ServerBackendMakers* (*)();
    auto entry = reinterpret_cast<Entry>(platform::LoadableModule::symbol(kNetworkModuleFile, kNetworkModuleMakersSymbol));
    return entry ? entry() : nullptr;
}

std::shared_ptr<platform::RtmBackend> loadedBroker(const platform::BrokerAddress& address)
{
    auto makers = moduleMakers();
    return makers ? makers->broker(address) : nullptr;
}

std::shared_ptr<platform::RtcBackend> loadedMediaServer(const platform::SfuAddress& address, bool stampCaptureTime)
{
    auto makers = moduleMakers();
    return makers ? makers->mediaServer(address, stampCaptureTime) : nullptr;
}

// Only a back end the module made reaches here, so the module is loaded.
std::shared_ptr<platform::JanusRtcEngine> loadedMediaServerEngine(platform::RtcBackend& mediaServer)
{
    auto makers = moduleMakers();
    return makers ? makers->mediaServerEngine(mediaServer) : nullptr;
}

} // namespace

ServerBackendMakers loadedServerBackendMakers() { return { loadedBroker, loadedMediaServer, loadedMediaServerEngine }; }
