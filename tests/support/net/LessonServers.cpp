/*
 * Brings up a broker and a janus server for a lesson service and points the service at them.
 * startAgain does the same after stop() for a service started anew, reusing both server objects.
 */
#include "tests/support/net/LessonServers.h"

#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MediaRooms.h"

namespace testsupport {

bool LessonServers::start(lessonservice::LessonService& service, const Settings& settings)
{
    m_settings = settings;
    // The broker is made first, and a failure returns before the media server is made, so after a
    // failed start sfu may still be null.
    broker = std::make_unique<MosquittoBroker>(service.messagingTokens().all(), settings.accessRules);
    if (!broker->start()) {
        m_error = "the broker did not start: " + broker->error();
        return false;
    }
    sfu = std::make_unique<JanusServer>(JanusServer::Access::LessonService, settings.mediaSessionTimeout);
    if (!sfu->isRunning()) {
        m_error = "the media server did not start:\n" + sfu->log();
        return false;
    }
    introduce(service);
    return true;
}

void LessonServers::introduce(lessonservice::LessonService& service)
{
    service.setServerAddresses("mqtt://127.0.0.1:" + std::to_string(broker->port()), sfu->url());
    lessonservice::MediaRooms::Settings media;
    media.adminUrl = sfu->adminUrl();
    media.adminSecret = sfu->adminSecret();
    media.roomAdminKey = sfu->roomAdminKey();
    // Only a positive setting replaces the token lifetime that MediaRooms::Settings starts with.
    if (m_settings.mediaTokenLifetimeSeconds > 0)
        media.tokenLifetimeSeconds = m_settings.mediaTokenLifetimeSeconds;
    // A fresh MediaRooms is built each time from the server's current admin address, secret and
    // key.
    m_mediaRooms = std::make_shared<lessonservice::MediaRooms>(media);
    service.setMediaRooms(m_mediaRooms);
}

void LessonServers::stop()
{
    // Both servers must exist, so this needs a start() that succeeded.
    broker->stop();
    sfu->stop();
}

bool LessonServers::startAgain(lessonservice::LessonService& service)
{
    broker->setPasswords(service.messagingTokens().all());
    if (!broker->start()) {
        m_error = "the broker did not start again: " + broker->error();
        return false;
    }
    if (!sfu->start()) {
        m_error = "the media server did not start again:\n" + sfu->log();
        return false;
    }
    introduce(service);
    return true;
}

} // namespace testsupport
