/*
 * Writes text whole to a descriptor, looping over partial and interrupted writes. say and tell add
 * a newline and write to standard error or standard output.
 */
#include "tools/lesson-run/Say.h"

#include <cerrno>

#include <unistd.h>

namespace lessonrun {

void passOn(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t now = ::write(descriptor, text.data() + written, text.size() - written);
        if (now < 0 && errno == EINTR)
            continue;
        // An error or a zero-byte write drops the rest silently.
        if (now <= 0)
            return;
        written += static_cast<std::size_t>(now);
    }
}

void say(const std::string& line) { passOn(STDERR_FILENO, line + "\n"); }
void tell(const std::string& line) { passOn(STDOUT_FILENO, line + "\n"); }

} // namespace lessonrun
