#pragma once

#include "tests/support/net/JanusServer.h"
#include "tests/support/net/MosquittoBroker.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lessonservice {
class LessonService;
class MediaRooms;
}

namespace testsupport {

// The message broker and media server of a lesson held through real servers,
// each a child process on free loopback ports: the broker takes the lesson
// service's messaging tokens, the media server is set up as the service's own
// run sets it up, and the service is told where both are and makes its media
// rooms through the server's admin access.
class LessonServers {
public:
    struct Settings {
        // The broker's access rules (an acl file's text); the project's own when empty.
        std::string accessRules;
        // The media server ends a session nobody keeps alive after these seconds.
        int mediaSessionTimeout { 60 };
        // How long the service's media tokens last; its default when 0.
        std::int64_t mediaTokenLifetimeSeconds { 0 };
    };

    // False, with error() saying why, when either server does not come up.
    bool start(lessonservice::LessonService& service, const Settings& settings);
    bool start(lessonservice::LessonService& service) { return start(service, Settings {}); }
    // Both servers stopped and started again on their ports for `service`, a
    // lesson service started anew: the broker takes its new messaging tokens
    // only, and the media server has lost its rooms and tokens.
    void stop();
    bool startAgain(lessonservice::LessonService& service);
    // Why start() failed, with the server's own output.
    const std::string& error() const { return m_error; }
    // The media rooms the service was given.
    const std::shared_ptr<lessonservice::MediaRooms>& mediaRooms() const { return m_mediaRooms; }

    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<JanusServer> sfu;

private:
    void introduce(lessonservice::LessonService& service);

    std::shared_ptr<lessonservice::MediaRooms> m_mediaRooms;
    Settings m_settings;
    std::string m_error;
};

} // namespace testsupport
