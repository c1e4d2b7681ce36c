#include "app/LessonNetworkBackends.h"

#include "app/UnreachableMessagingClient.h"
#include "platform/foundation/Log.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "services/account/LessonServers.h"
#include "services/account/QVAccount.h"
#include "services/api/QVApiModel.h"

using platform::Log;

namespace {

// A fresh access to the lesson's media server from the lesson service, which
// alone hands out its tokens. Presenting the token in use renews it while it
// holds (the session on it goes on); otherwise the service revokes the one
// before, ending whatever session still holds it. An answer without a token
// names a media server that takes none, or one the service could not reach:
// the next join tells.
void renewMediaServerAccess(std::function<void(std::optional<platform::SfuAddress>)> done)
{
    auto current = LessonServers::mediaServerUrl();
    QVApiModel::renewMediaServerAccess(QVAccount::getMeetingID(), LessonServers::mediaServerToken(),
        [current, done = std::move(done)](std::optional<MediaServerAccess> access) {
            if (!access) {
                Log::write("media: the lesson service gave no fresh access");
                return done(std::nullopt);
            }
            platform::SfuAddress address { current.value_or(std::string()), access->sfu_token.value_or(std::string()),
                access->sfu_token_expires_in };
            if (access->sfu_token)
                LessonServers::renewMediaServerToken(*access->sfu_token, access->sfu_token_expires_in);
            if (access->sfu_url && (access->sfu_url->starts_with("http://") || access->sfu_url->starts_with("https://")))
                address.url = *access->sfu_url;
            // A renewal names the room it was given for.
            address.room = access->sfu_room.value_or(LessonServers::mediaServerRoom().value_or(std::string()));
            if (address.url.empty())
                return done(std::nullopt);
            done(std::move(address));
        });
}

} // namespace

std::shared_ptr<LessonMediaBackend> LessonNetworkBackends::install(ServerBackendMakers makers)
{
    platform::RtmBackend::setCurrent(std::make_shared<LessonMessagingBackend>(makers));
    auto media = std::make_shared<LessonMediaBackend>(makers);
    platform::RtcBackend::setCurrent(media);
    LessonServers::setMediaTokenObserver([weak = std::weak_ptr<LessonMediaBackend>(media)](const std::string& token, std::int64_t expiresIn) {
        if (auto backend = weak.lock())
            backend->takeRenewedAccess(platform::SfuAddress { LessonServers::mediaServerUrl().value_or(std::string()), token,
                expiresIn, LessonServers::mediaServerRoom().value_or(std::string()) });
    });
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
                platform::SfuAddress { *url, LessonServers::mediaServerToken().value_or(std::string()),
                    LessonServers::mediaServerTokenExpiresIn(), LessonServers::mediaServerRoom().value_or(std::string()) },
                m_stampCaptureTime,
                renewMediaServerAccess);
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

void LessonMediaBackend::takeRenewedAccess(const platform::SfuAddress& fresh)
{
    if (m_networked && m_makers.renewedMediaAccess)
        m_makers.renewedMediaAccess(*m_networked, fresh);
}

std::string LessonMediaBackend::sdkVersion() const { return backendInUse().sdkVersion(); }

platform::RtcBackend& LessonMediaBackend::backendInUse() const
{
    if (m_networked)
        return *m_networked;
    return *platform::SimulatedMediaService::shared();
}
