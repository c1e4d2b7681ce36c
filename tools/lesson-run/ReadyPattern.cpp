/*
 * Compiles a line pattern once as a POSIX extended regex, frees it when destroyed, and reports
 * only whether it occurs anywhere in a line.
 */
#include "tools/lesson-run/ReadyPattern.h"

#include <stdexcept>

namespace lessonrun {

ReadyPattern::ReadyPattern(const std::string& pattern)
{
    if (::regcomp(&m_compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        throw std::invalid_argument("not a pattern of a ready line: " + pattern);
}

ReadyPattern::~ReadyPattern() { ::regfree(&m_compiled); }

bool ReadyPattern::isFoundIn(const std::string& line) const { return ::regexec(&m_compiled, line.c_str(), 0, nullptr, 0) == 0; }

} // namespace lessonrun
