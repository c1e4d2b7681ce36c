#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// This process's environment as a user of his own whose folders lie in
// `folder` (home, settings, cache, data, runtime folder, the client's
// snapshots), with no display and no sound server, so that a client started
// with it touches nothing of the person running the tests.
std::vector<std::string> ownUserEnvironment(const std::filesystem::path& folder);

} // namespace testsupport
