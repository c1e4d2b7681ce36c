#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A private sound server for one test (a `pulseaudio` process with a null
// sink, answering on a socket in `folder`), so that a participant records
// from a real source as on a desktop. The destructor ends it.
class SoundServer {
public:
    explicit SoundServer(const std::filesystem::path& folder);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // What PULSE_SERVER takes: "unix:<socket>".
    std::string address() const { return "unix:" + m_socket.string(); }

private:
    std::filesystem::path m_socket;
    pid_t m_pid { -1 };
};

// Sets (or, with nothing, removes) an environment variable for the scope,
// then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_before;
};

} // namespace testsupport
