/*
 * Writes each line to stderr with a newline, counting nothing.
 */
#include "tools/lesson-service/LineLog.h"

#include <cstdio>

namespace lessonservice {

void logToStderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

} // namespace lessonservice
