#pragma once

#include <string>
#include <string_view>

// Where the lesson service's API lives: the base address built into the
// client (the build setting LESSON_SERVICE_BASE_URL, ending with a slash),
// to which each call's path is appended. Tests point it at the port their
// local lesson service took.
class LessonServiceAddress {
public:
    static std::string baseUrl();
    static void setBaseUrl(std::string baseUrl);
    // The base address followed directly by `path` ("User/loginCode").
    static std::string urlForPath(std::string_view path);
};
