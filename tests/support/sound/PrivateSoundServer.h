#pragma once

#include "tests/support/process/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A sound server of the test's own: a PulseAudio daemon in a folder of the
// test's with one silent sink ("test_sink", the default), reachable only at
// its own socket, so that a client plays and records as on a desktop without
// touching the user's own server. Stopped when the object goes.
class PrivateSoundServer {
public:
    // Null, with the reason in `whyNot`, when the daemon is not installed
    // or does not answer.
    static std::unique_ptr<PrivateSoundServer> start(const std::filesystem::path& folder, std::string& whyNot);

    // The address a client connects to (what PULSE_SERVER takes):
    // "unix:<folder>/native".
    std::string address() const { return "unix:" + (m_folder / "native").string(); }
    // Runs the server's own command-line client against this server and
    // returns what it printed; nothing when it failed.
    std::optional<std::string> control(const std::vector<std::string>& arguments) const;

private:
    explicit PrivateSoundServer(std::filesystem::path folder);
    std::filesystem::path m_folder;
    ChildProcess m_daemon;
};

} // namespace testsupport
