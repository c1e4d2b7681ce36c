#pragma once

#include "platform/foundation/Json.h"
#include "tests/support/process/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A private media server for one test: a `janus` process with its own
// configuration in a temporary folder (only the HTTP transport, on
// 127.0.0.1 and a free port, with the admin API on another, and only the
// video-room plugin, with string room ids; ICE on the machine's first
// address, as the lesson's own server has it for a lesson on one machine, and
// a narrow RTP port range). The constructor waits, bounded, until the HTTP
// API answers; the destructor ends the process and removes the folder.
class JanusServer {
public:
    static constexpr const char* kPluginsFolder = "/usr/lib/x86_64-linux-gnu/janus/plugins";
    static constexpr const char* kTransportsFolder = "/usr/lib/x86_64-linux-gnu/janus/transports";

    enum class Access {
        // Anybody may make rooms; rooms are made by the tests (createRoom).
        Open,
        // Set up as the run command sets it up for a lesson service: only
        // stored tokens get in, and rooms are made only with the plugin's
        // admin key; forwarding and recording are locked.
        LessonService,
    };

    // The lesson's own server ends a silent session this soon.
    static constexpr int kLessonSessionTimeout = 4;

    // A session nobody keeps alive ends after `sessionTimeout` seconds.
    explicit JanusServer(Access access = Access::Open, int sessionTimeout = 60);
    ~JanusServer();
    JanusServer(const JanusServer&) = delete;
    JanusServer& operator=(const JanusServer&) = delete;

    bool isRunning() const { return m_process.isRunning(); }
    // "http://127.0.0.1:<port>/janus"
    std::string url() const;
    // "http://127.0.0.1:<admin port>/admin", its secret, and the video-room plugin's admin key.
    std::string adminUrl() const;
    const std::string& adminSecret() const { return m_adminSecret; }
    const std::string& roomAdminKey() const { return m_roomAdminKey; }
    // Makes a room as an organiser would (through the admin API); a restarted
    // server gets the rooms made so far again. False when the server refuses.
    bool createRoom(const std::string& room, const std::string& pin);
    // The ids of the users the server has in `room` now; nothing when it
    // does not answer or has no such room.
    std::optional<std::vector<std::string>> participants(const std::string& room) const;
    // Faults of a subscription the server can be made to have.
    enum class SubscriptionFault {
        // Its peer connection is hung up, as when ICE or DTLS fails.
        HangUp,
        // Its handle is gone, as after a restart of the plugin.
        Detach,
    };
    // Brings `fault` to every subscription to `feed` (a user id) in `room`,
    // through the admin API; the number of subscriptions it hit.
    int breakSubscriptions(const std::string& room, const std::string& feed, SubscriptionFault fault) const;
    // The sessions the server holds now, read through the admin API;
    // nothing when it does not answer.
    std::optional<std::size_t> sessionCount() const;
    // Sets the running server's open-file limit (a machine's usual 1,024,
    // where the run command gives it more); false when it cannot.
    bool limitOpenFiles(unsigned long count);
    // The server's own log, for a failing test's output.
    std::string log() const;

    // Ends the server (a server that goes away); start() brings it back on
    // the same port, with no sessions or rooms.
    void stop();
    bool start();
    // Stops the process in its tracks (SIGSTOP), as a server that hangs, and
    // lets it go on (SIGCONT).
    void pause();
    void resume();

private:
    // A request to the video-room plugin through the admin API: its answer,
    // or nothing when the server refused or did not answer.
    std::optional<platform::Json> askVideoRoom(const platform::Json& request) const;
    // A request of the admin API to `path` below its address (a session,
    // a handle); the answer when the server said "success".
    std::optional<platform::Json> askAdmin(const std::string& path, platform::Json request) const;
    void writeConfiguration();
    bool launch();
    bool waitUntilAnswering();

    Access m_access;
    int m_sessionTimeout { 60 };
    std::string m_adminSecret;
    std::string m_roomAdminKey;
    std::vector<std::pair<std::string, std::string>> m_rooms; // name, pin
    std::filesystem::path m_folder;
    int m_port { 0 };
    int m_adminPort { 0 };
    int m_rtpBase { 0 };
    ChildProcess m_process;
};

} // namespace testsupport
