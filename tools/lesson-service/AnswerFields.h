#pragma once

#include "tools/lesson-service/LessonFile.h"

#include <string>

namespace lessonservice {

// Reads a field of the media server's answers only as the type its reader
// expects. A field that is missing, of another type, or asked of a value
// that is not an object reads as missing, so that well-formed JSON of an
// unexpected shape fails the one call that read it rather than throwing
// through the service.

// `answer[key]` when `answer` is an object holding `key` as a value of `type`; null otherwise.
const Json* fieldOf(const Json& answer, const char* key, Json::value_t type);
// `answer[key]` when it is text; `fallback` otherwise.
std::string textField(const Json& answer, const char* key, std::string fallback = {});

} // namespace lessonservice
