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

std::shared_ptr<platform::JanusRtcBackend> loadedMediaServer(const platform::SfuAddress& address)
{
    auto makers = moduleMakers();
    return makers ? makers->mediaServer(address) : nullptr;
}

} // namespace

ServerBackendMakers loadedServerBackendMakers() { return { loadedBroker, loadedMediaServer }; }
