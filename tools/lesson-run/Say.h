#pragma once

#include <string>

namespace lessonrun {

// A line of the run's to its errors (`say`) or its output (`tell`). Said
// where the terminal may be gone, or its reader: a failed write changes
// nothing.
void say(const std::string& line);
void tell(const std::string& line);
// Passed on as it is (a server's output).
void passOn(int descriptor, const std::string& text);

} // namespace lessonrun
