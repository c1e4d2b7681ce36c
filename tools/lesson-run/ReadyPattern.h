#pragma once

#include <string>

#include <regex.h>

namespace lessonrun {

// An extended regular expression a server's line is matched against (the
// line that says it serves), as grep -E reads it.
class ReadyPattern {
public:
    // Throws std::invalid_argument, naming the pattern, when it is none.
    explicit ReadyPattern(const std::string& pattern);
    ~ReadyPattern();
    ReadyPattern(const ReadyPattern&) = delete;
    ReadyPattern& operator=(const ReadyPattern&) = delete;

    bool isFoundIn(const std::string& line) const;

private:
    regex_t m_compiled {};
};

} // namespace lessonrun
