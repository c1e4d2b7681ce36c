#pragma once

#include <cstddef>
#include <string>

namespace lessonservice {

// The line the service prints for a request: its path and its body, with
// the values that are secrets (the login and messaging tokens and the lesson code) redacted
// as the client redacts them in its own log, at any depth. A body that is not
// JSON is shown only by its length; a long body or path only by its beginning.
inline constexpr std::size_t kLongestLoggedBody { 400 };
inline constexpr std::size_t kLongestLoggedPath { 120 };
std::string requestLineForLog(const std::string& path, const std::string& body);

} // namespace lessonservice
