/*
 * Picks the backend that hands out messaging clients. A process-wide slot holds an installed
 * backend, and current() falls back to the shared simulated service whenever that slot is empty,
 * so RtmClient::create uses whichever backend is current at the moment of the call.
 */
#include "platform/rtm/RtmBackend.h"

#include "platform/foundation/ProcessWide.h"
#include "platform/rtm/SimulatedMessagingService.h"

namespace platform {

namespace {

// Empty until a backend is installed; the process reset empties it again.
std::shared_ptr<RtmBackend>& installedBackend()
{
    return processWideSlot("platform.rtm.backend", [] { return std::shared_ptr<RtmBackend> {}; });
}

} // namespace

RtmBackend& RtmBackend::current()
{
    // The slot is empty if it was never set, was set to null, or was emptied by the process reset.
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
