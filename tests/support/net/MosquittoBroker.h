#pragma once

#include "tests/support/process/ChildProcess.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace testsupport {

// A private message broker for a test: mosquitto started as a child process
// on a free loopback port, with the project's broker configuration and
// access rules (resources/broker/, or `accessRules` when given: the text of
// an acl file, as the lesson service writes it for its lessons) and a
// password file the lesson service's BrokerPasswordFile writes from
// `passwords` (user id to token). It can be
// stopped and started again on the same port; the destructor stops it.
class MosquittoBroker {
public:
    explicit MosquittoBroker(std::map<std::string, std::string, std::less<>> passwords, std::string accessRules = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Serves over TLS with this certificate and key (PEM; before start()).
    void setTls(std::filesystem::path certificate, std::filesystem::path key)
    {
        m_certificate = std::move(certificate);
        m_key = std::move(key);
    }
    // The users and tokens of the next start (a broker started anew with new passwords).
    void setPasswords(std::map<std::string, std::string, std::less<>> passwords) { m_passwords = std::move(passwords); }
    // Reads its passwords and access rules from these files, which the lesson
    // service writes, as the run command's broker does (before start()); it
    // takes them as they are when it starts, as a broker that runs on would.
    void useFilesOf(std::filesystem::path passwordFile, std::filesystem::path accessRulesFile)
    {
        m_passwordFile = std::move(passwordFile);
        m_accessRulesFile = std::move(accessRulesFile);
    }
    // The port it will listen on, taken now for a program that must name it
    // before the broker starts (the lesson service's access answers).
    int reservePort();
    // Lines added to the broker's configuration (before start()), e.g.
    // `plugin_opt_...` lines for other limits than the project's own.
    void setExtraConfiguration(std::string lines) { m_extraConfiguration = std::move(lines); }
    // Starts the broker and waits (a bounded time) until its port answers.
    // False, with error() saying why, when it does not come up.
    bool start();
    // Stops the broker (the port stays this broker's for the next start).
    void stop();
    bool isRunning() const { return m_process.isRunning(); }
    // Holds the broker still (SIGSTOP), as a hung one: connections stay open
    // and nothing is answered until resume().
    void pause();
    void resume();
    // The broker's process, for what it costs (-1 when not running).
    pid_t pid() const { return m_process.pid(); }

    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    // Why start() failed, with the end of the broker's own output.
    const std::string& error() const { return m_error; }
    // Everything the broker wrote so far.
    std::string output() const;

private:
    bool launch();
    bool waitUntilAnswering();
    std::string configuration() const;

    std::map<std::string, std::string, std::less<>> m_passwords;
    std::string m_accessRules;
    std::string m_extraConfiguration;
    std::filesystem::path m_passwordFile;
    std::filesystem::path m_accessRulesFile;
    std::filesystem::path m_certificate;
    std::filesystem::path m_key;
    std::filesystem::path m_directory;
    std::string m_host { "127.0.0.1" };
    int m_port { 0 };
    ChildProcess m_process;
    std::string m_error;
};

} // namespace testsupport
