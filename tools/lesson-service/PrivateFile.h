#pragma once

#include <filesystem>
#include <string>

namespace lessonservice {

// Writes `text` to `path`, readable by the owner only, through a temporary
// file beside it that replaces the target at once, so that a reader never
// sees half of it. False, with `error` set and the old file untouched, when
// it cannot.
bool replacePrivateFile(const std::filesystem::path& path, const std::string& text, std::string& error);

} // namespace lessonservice
