#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lessonservice {

// Writes `text` to `path`, readable by the owner only, through a temporary
// file beside it that replaces the target at once, so that a reader never
// sees half of it. False, with `error` set and the old file untouched, when
// it cannot.
bool replacePrivateFile(const std::filesystem::path& path, const std::string& text, std::string& error);

// The text of a file that replacePrivateFile keeps. Nothing, with `error`
// empty, when there is none yet (a first run); nothing, with `error` set,
// when it is not a regular file of at most `maxBytes` or cannot be read.
std::optional<std::string> readPrivateFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& error);

} // namespace lessonservice
