#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The command a desktop entry's Exec line makes of `link`, as an opener runs
// it: the line's words, its %u (or %U, %f, %F) replaced by the link, the link
// appended where the line has none. Nothing when the entry has no Exec line
// or a word the openers would read differently (quoted or escaped).
std::optional<std::vector<std::string>> desktopEntryCommand(const std::string& entry, const std::string& link);

// The entry the link handler's set-up installs for a user whose data folder is `data`.
std::filesystem::path installedDesktopEntry(const std::filesystem::path& data);

} // namespace testsupport
