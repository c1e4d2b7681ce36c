/*
 * Keeps the installed media backend in a process-wide slot and routes RtcEngine's static entry
 * points to whichever backend is current, falling back to the simulated service while the slot is
 * empty.
 */
#include "platform/rtc/RtcBackend.h"

#include "platform/foundation/ProcessWide.h"
#include "platform/rtc/SimulatedMediaService.h"

namespace platform {

namespace {

// Empty until a backend is installed; the process reset empties it again.
std::shared_ptr<RtcBackend>& installedBackend()
{
    return processWideSlot("platform.rtc.backend", [] { return std::shared_ptr<RtcBackend> {}; });
}

} // namespace

RtcBackend& RtcBackend::current()
{
    // The slot is read on each call, so setCurrent redirects later sharedEngine, destroy and
    // sdkVersion calls at once.
    if (auto& backend = installedBackend())
        return *backend;
    return *SimulatedMediaService::shared();
}

void RtcBackend::setCurrent(std::shared_ptr<RtcBackend> backend) { installedBackend() = std::move(backend); }

std::shared_ptr<RtcEngine> RtcEngine::sharedEngine(const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate)
{
    return RtcBackend::current().sharedEngine(appId, std::move(delegate));
}

void RtcEngine::destroy() { RtcBackend::current().destroySharedEngine(); }

std::string RtcEngine::sdkVersion() { return RtcBackend::current().sdkVersion(); }

} // namespace platform
