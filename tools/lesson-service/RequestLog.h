#pragma once

#include <cstddef>
#include <string>

namespace lessonservice {

// The line the service prints for a request: its path and its body, the value
// of every field named for a secret redacted by the log's one rule
// (platform::isSecretFieldName) in a JSON body at any depth, in the query and
// in a form body alike. Any other body is shown only by its length; a long
// body or path only by its beginning.
inline constexpr std::size_t kLongestLoggedBody { 400 };
inline constexpr std::size_t kLongestLoggedPath { 120 };
std::string requestLineForLog(const std::string& path, const std::string& body);

} // namespace lessonservice
