#pragma once

#include <functional>
#include <string>

namespace lessonservice {

// Where the lines that one request causes go: its refusal, a failure met on
// its behalf. The lesson service hands each request one that counts them
// against the log budget of the request's source, so that the logic which
// answers it need not know where it came from.
using LineLog = std::function<void(const std::string& line)>;

// Writes the line on stderr as it comes, counting nothing: for a caller that
// has no source to count it against (a test, a tool).
void logToStderr(const std::string& line);

} // namespace lessonservice
