#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A sound server of the test's own: a PulseAudio daemon in a temporary
// folder with one silent sink ("test_sink", the default), reachable only
// at its own socket. Stopped when the object goes.
class PrivateSoundServer {
public:
    // Null, with the reason in `whyNot`, when the daemon is not installed
    // or does not answer.
    static std::unique_ptr<PrivateSoundServer> start(const std::filesystem::path& folder, std::string& whyNot);
    ~PrivateSoundServer();

    // The address a client connects to ("unix:<folder>/native").
    std::string address() const { return "unix:" + (m_folder / "native").string(); }
    // Runs the server's own command-line client against this server and
    // returns what it printed; nothing when it failed.
    std::optional<std::string> control(const std::vector<std::string>& arguments) const;

private:
    PrivateSoundServer(std::filesystem::path folder, pid_t pid);
    std::filesystem::path m_folder;
    pid_t m_pid { -1 };
};
