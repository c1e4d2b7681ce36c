#include "platform/rtm/RtmBackend.h"

#include "platform/foundation/ProcessState.h"
#include "platform/rtm/SimulatedMessagingService.h"

namespace platform {

namespace {

std::shared_ptr<RtmBackend>& installedBackend()
{
    static auto* backend = [] {
        ProcessState::registerReset("platform.rtm.backend", [] { installedBackend().reset(); });
        return new std::shared_ptr<RtmBackend>;
    }();
    return *backend;
}

} // namespace

RtmBackend& RtmBackend::current()
{
    if (auto& backend = installedBackend())
        return *backend;
    return *SimulatedMessagingService::shared();
}

void RtmBackend::setCurrent(std::shared_ptr<RtmBackend> backend) { installedBackend() = std::move(backend); }

std::shared_ptr<RtmClient> RtmClient::create(const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate)
{
    return RtmBackend::current().createClient(appId, std::move(delegate));
}

} // namespace platform
