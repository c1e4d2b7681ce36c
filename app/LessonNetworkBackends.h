#pragma once

#include "app/ServerBackendMakers.h"
#include "platform/rtc/RtcBackend.h"
#include "platform/rtm/RtmBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class JanusRtcEngine;
}
class LessonMediaBackend;

// The media and messaging back ends of a lesson: the lesson's own message
// broker and media server when its access names them, so participants on
// other machines meet, and the in-process services otherwise (a lesson file
// without servers, the tests). Each client or engine is made where the
// lesson in hand says, when it is made.
class LessonNetworkBackends {
public:
    // Installs both as the current back ends, making those on the lesson's
    // servers with `makers`; the media one is returned for programs that
    // measure it.
    static std::shared_ptr<LessonMediaBackend> install(ServerBackendMakers makers);
};

// Messaging: a broker client when the lesson names a broker.
class LessonMessagingBackend final : public platform::RtmBackend {
public:
    explicit LessonMessagingBackend(ServerBackendMakers makers)
        : m_makers(makers)
    {
    }
    std::shared_ptr<platform::RtmClient> createClient(
        const std::string& appId, std::weak_ptr<platform::RtmClientDelegate> delegate) override;

private:
    ServerBackendMakers m_makers;
};

// Media: the one engine of the process, from the media server the lesson
// names when it is made; it stays with the back end that made it until it is
// destroyed at the lesson's end.
class LessonMediaBackend final : public platform::RtcBackend {
public:
    explicit LessonMediaBackend(ServerBackendMakers makers)
        : m_makers(makers)
    {
    }
    std::shared_ptr<platform::RtcEngine> sharedEngine(
        const std::string& appId, std::weak_ptr<platform::RtcEngineDelegate> delegate) override;
    void destroySharedEngine() override;
    std::string sdkVersion() const override;

    // For measuring: engines on a media server stamp the capture time into
    // the camera picture. Applies to engines made from now on.
    void setStampCaptureTime(bool stamp) { m_stampCaptureTime = stamp; }
    // The engine on the lesson's media server, if that is the one in use.
    std::shared_ptr<platform::JanusRtcEngine> networkedEngine() const;
    // A renewed media token that came by another road, for the engine in use.
    void takeRenewedAccess(const platform::SfuAddress& fresh);

private:
    platform::RtcBackend& backendInUse() const;

    ServerBackendMakers m_makers;

    // The media server's back end that made the engine in use; null while the
    // in-process service serves.
    std::shared_ptr<platform::RtcBackend> m_networked;
    bool m_stampCaptureTime { false };
};
