#pragma once

#include <optional>
#include <string>

namespace platform {

// The certificate authority the lesson's servers are verified against when
// they speak TLS: a PEM file named by the environment variable
// LESSON_CA_FILE (the file the run command makes on the servers' machine);
// nothing, and the system's authorities, when the variable is not set.
std::optional<std::string> trustedAuthorityFile();

// Names the authority's file for the rest of the process (the client's
// --lesson-ca), over LESSON_CA_FILE. Held in that variable, which every
// module of the process reads, so it is set before any thread starts.
void setTrustedAuthorityFile(const std::string& file);

} // namespace platform
