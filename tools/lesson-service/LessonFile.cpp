/*
 * Reads a lesson file into a LessonFile and checks its shape. load() reads the whole file in
 * binary and hands the text to parse(), which rejects anything but a JSON object whose "config" is
 * an object, whose "codes" and "meetings" are objects of objects, and whose meetings give
 * "start_in_seconds", when they give it, as a whole number.
 */
#include "tools/lesson-service/LessonFile.h"

#include <fstream>
#include <sstream>

namespace lessonservice {

namespace {

// Copies an object of objects into `target`; false with `error` set otherwise.
bool readTable(const Json& root, const char* key, std::map<std::string, Json, std::less<>>& target, std::string& error)
{
    auto it = root.find(key);
    // A missing table is no error; the map stays empty.
    if (it == root.end())
        return true;
    if (!it->is_object()) {
        error = std::string("\"") + key + "\" must be an object";
        return false;
    }
    for (const auto& [name, entry] : it->items()) {
        if (!entry.is_object()) {
            error = std::string("\"") + key + "\" entry \"" + name + "\" must be an object";
            return false;
        }
        target.emplace(name, entry);
    }
    return true;
}

} // namespace

std::optional<LessonFile> LessonFile::parse(std::string_view text, std::string& error)
{
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "the lesson file is not a JSON object";
        return std::nullopt;
    }
    LessonFile lesson;
    if (auto it = root.find("config"); it != root.end()) {
        if (!it->is_object()) {
            error = "\"config\" must be an object";
            return std::nullopt;
        }
        lesson.config = *it;
    }
    if (!readTable(root, "codes", lesson.codes, error) || !readTable(root, "meetings", lesson.meetings, error))
        return std::nullopt;
    // Checked here so that answer() can read it with get<std::int64_t>() without throwing.
    for (const auto& [id, meeting] : lesson.meetings) {
        auto start = meeting.find("start_in_seconds");
        if (start != meeting.end() && !start->is_number_integer()) {
            error = "meeting \"" + id + "\": \"start_in_seconds\" must be a whole number";
            return std::nullopt;
        }
    }
    return lesson;
}

std::optional<LessonFile> LessonFile::load(const std::filesystem::path& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    auto lesson = parse(text.str(), error);
    if (!lesson)
        error = path.string() + ": " + error;
    return lesson;
}

} // namespace lessonservice
