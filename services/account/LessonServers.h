#pragma once

#include <cstdint>
#include <functional>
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
    // The lesson's room on the media server, if the lesson named one (the
    // channel's name otherwise).
    static std::optional<std::string> mediaServerRoom();
    // Seconds that token held when it was handed out; 0 when not said.
    static std::int64_t mediaServerTokenExpiresIn();
    // A renewed credential for the same media server.
    static void renewMediaServerToken(std::string token, std::int64_t expiresIn);
    // A renewed credential that a lesson access taken for another reason (a
    // fresh messaging token) brought: held, and handed to the running media
    // session through `observer`, since the service lets the token before it
    // lapse shortly after.
    using MediaTokenObserver = std::function<void(const std::string& token, std::int64_t expiresIn)>;
    static void setMediaTokenObserver(MediaTokenObserver observer);
    static void adoptRenewedMediaServerToken(std::string token, std::int64_t expiresIn);

    // Whether this program can hold a lesson as its access asks, checked
    // before its room opens: the program's back ends for the servers may be
    // modules loaded only now, and one that fails must stop the join rather
    // than leave the lesson to the in-process services. `check` gives the
    // reason in words; none is set in programs linked with their back ends.
    using BackendCheck = std::function<std::optional<std::string>()>;
    static void setBackendCheck(BackendCheck check);
    static std::optional<std::string> backendProblem();

    // "mqtt://host:port" (the port defaults to 1883); nothing for anything else.
    static std::optional<Broker> parseBrokerUrl(const std::string& url);
};
