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

// Makes the new private file, beside `path`, that one write of
// replacePrivateFile goes through, named with the service's mark from the
// moment it exists. Its descriptor, open for writing, with `temporary` set to
// its path; -1, with `error` set, when it cannot be made.
int createTemporaryCopy(const std::filesystem::path& path, std::string& temporary, std::string& error);

// The text of a file that replacePrivateFile keeps. Nothing, with `error`
// empty, when there is none yet (a first run); nothing, with `error` set,
// when it is not a regular file of at most `maxBytes` or cannot be read.
std::optional<std::string> readPrivateFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& error);

// Removes what writes of replacePrivateFile to `path` that were cut short
// (the process killed) left beside it: its temporary copies, each a copy of
// the file's secrets, whole or in part. Only regular files that carry the
// mark in their names go; nothing else in the folder is touched, links
// included. The unmarked `.NAME.` and six letters or digits that earlier
// versions wrote through stay too: nothing tells such a leftover from
// another program's temporary copy (rsync's) or a person's `.NAME.backup`.
// For a program's start, before anything writes the file: a write under way
// is taken for a leftover too. The number removed; `error` set for the first
// that could not be (or the folder that could not be read), the others still
// tried.
std::size_t removeLeftoverCopies(const std::filesystem::path& path, std::string& error);

} // namespace lessonservice
