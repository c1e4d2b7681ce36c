#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lessonservice {

using Json = nlohmann::json;

// What the local lesson service answers from, read from a JSON lesson file:
//   "config":   the configuration answer's data,
//   "codes":    lesson code -> the code-login answer's data,
//   "meetings": meeting id -> the lesson-access answer's data, where
//               "start_in_seconds" gives the lesson's start relative to the
//               moment the service started (it becomes "start_time").
struct LessonFile {
    Json config = Json::object();
    std::map<std::string, Json, std::less<>> codes;
    std::map<std::string, Json, std::less<>> meetings;

    // Nothing, with `error` set, when the text is not a lesson file.
    static std::optional<LessonFile> parse(std::string_view text, std::string& error);
    static std::optional<LessonFile> load(const std::filesystem::path& path, std::string& error);
};

} // namespace lessonservice
