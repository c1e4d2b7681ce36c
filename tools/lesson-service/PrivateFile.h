#pragma once

#include <cstddef>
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

// Removes what writes of replacePrivateFile to `path` that were cut short
// (the process killed) left beside it: its temporary files, each a copy of
// the file's secrets, whole or in part. Only regular files named exactly as
// those are go; nothing else in the folder is touched. For a program's
// start, before anything writes the file: a write under way is taken for a
// leftover too. The number removed; `error` set for the first that could
// not be (or the folder that could not be read), the others still tried.
std::size_t removeLeftoverCopies(const std::filesystem::path& path, std::string& error);

} // namespace lessonservice
