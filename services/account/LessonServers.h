#pragma once

#include <optional>
#include <string>

struct QVClassDataModel;

// Where the current lesson's message broker and media server are, as the
// lesson access named them. A lesson that names none is held in this process
// by the in-process services; the networked media and messaging back ends
// ask here when they connect.
class LessonServers {
public:
    struct Broker {
        std::string host;
        int port { 0 };
        // "mqtts://": over TLS.
        bool tls { false };
        bool operator==(const Broker&) const = default;
    };

    // Takes the servers of a lesson-access answer; none forgets them.
    static void adopt(const QVClassDataModel* answer);

    static std::optional<Broker> broker();
    static std::optional<std::string> mediaServerUrl();
    // The participant's credential for the media server, if the lesson gave one.
    static std::optional<std::string> mediaServerToken();

    // "mqtt://host:port" (the port defaults to 1883); nothing for anything else.
    static std::optional<Broker> parseBrokerUrl(const std::string& url);
};
