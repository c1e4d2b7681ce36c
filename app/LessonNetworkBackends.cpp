#include "app/LessonNetworkBackends.h"

#include "app/UnreachableMessagingClient.h"
#include "platform/foundation/Log.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "services/account/LessonServers.h"

using platform::Log;

std::shared_ptr<LessonMediaBackend> LessonNetworkBackends::install(ServerBackendMakers makers)
{
    platform::RtmBackend::setCurrent(std::make_shared<LessonMessagingBackend>(makers));
    auto media = std::make_shared<LessonMediaBackend>(makers);
    platform::RtcBackend::setCurrent(media);
    return media;
}

std::shared_ptr<platform::RtmClient> LessonMessagingBackend::createClient(
    const std::string& appId, std::weak_ptr<platform::RtmClientDelegate> delegate)
{
    if (auto broker = LessonServers::broker()) {
        Log::write("messaging: through the lesson's broker at " + broker->host + ":" + std::to_string(broker->port));
        if (auto backend = m_makers.broker(platform::BrokerAddress { broker->host, broker->port, broker->tls }))
            return backend->createClient(appId, std::move(delegate));
        // Never the in-process service: the lesson's others are not there.
        Log::write("messaging: the broker's back end does not load; messaging fails in this lesson");
        return std::make_shared<UnreachableMessagingClient>(appId);
    }
    return platform::SimulatedMessagingService::shared()->createClient(appId, std::move(delegate));
}

std::shared_ptr<platform::RtcEngine> LessonMediaBackend::sharedEngine(
    const std::string& appId, std::weak_ptr<platform::RtcEngineDelegate> delegate)
{
    if (!m_networked) {
        if (auto url = LessonServers::mediaServerUrl()) {
            Log::write("media: through the lesson's media server at " + *url);
            m_networked = m_makers.mediaServer(
                platform::SfuAddress { *url, LessonServers::mediaServerToken().value_or(std::string()) }, m_stampCaptureTime);
            if (!m_networked) {
                // Never the in-process service: the lesson's others are not there.
                Log::write("media: the media server's back end does not load; this lesson has no media");
                return nullptr;
            }
        }
    }
    return backendInUse().sharedEngine(appId, std::move(delegate));
}

void LessonMediaBackend::destroySharedEngine()
{
    backendInUse().destroySharedEngine();
    // The next lesson may be held elsewhere.
    m_networked.reset();
}

std::shared_ptr<platform::JanusRtcEngine> LessonMediaBackend::networkedEngine() const
{
    return m_networked ? m_makers.mediaServerEngine(*m_networked) : nullptr;
}

std::string LessonMediaBackend::sdkVersion() const { return backendInUse().sdkVersion(); }

platform::RtcBackend& LessonMediaBackend::backendInUse() const
{
    if (m_networked)
        return *m_networked;
    return *platform::SimulatedMediaService::shared();
}
