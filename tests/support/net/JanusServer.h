#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testsupport {

// A private media server for one test: a `janus` process with its own
// configuration in a temporary folder (only the HTTP transport, on
// 127.0.0.1 and a free port, and only the video-room plugin, with string
// room ids; ICE on the machine's first address, as the lesson's own server
// has it for a lesson on one machine, and a narrow RTP port range).
// The constructor waits, bounded, until the HTTP API answers; the
// destructor ends the process and removes the folder.
class JanusServer {
public:
    static constexpr const char* kPluginsFolder = "/usr/lib/x86_64-linux-gnu/janus/plugins";
    static constexpr const char* kTransportsFolder = "/usr/lib/x86_64-linux-gnu/janus/transports";

    // The lesson's own server ends a silent session this soon.
    static constexpr int kLessonSessionTimeout = 4;

    // With a token secret, only requests carrying a token signed with it get
    // in. A session nobody keeps alive ends after `sessionTimeout` seconds
    // (tests on a manual clock keep the long default).
    explicit JanusServer(std::string tokenSecret = {}, int sessionTimeout = 60);
    ~JanusServer();
    JanusServer(const JanusServer&) = delete;
    JanusServer& operator=(const JanusServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // "http://127.0.0.1:<port>/janus"
    std::string url() const;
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
    void writeConfiguration();
    bool launch();
    bool waitUntilAnswering();

    std::string m_tokenSecret;
    int m_sessionTimeout { 60 };
    std::filesystem::path m_folder;
    int m_port { 0 };
    int m_rtpBase { 0 };
    pid_t m_pid { -1 };
};

} // namespace testsupport
