/*
 * Reads what a process costs from its Linux /proc files: processor time from the stat line, and
 * numbered fields of the status file, with memory lines turned into MiB. Each returns nothing when
 * the file or field cannot be read.
 */
#include "bench/support/ProcessLoad.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace bench {

std::optional<double> processorSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    // The command name may hold spaces; the fields after it are plain.
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // Skipping ") " leaves the stream at field 3, so eleven reads reach utime.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::nullopt;
    // Ticks over ticks per second: for example, 250 ticks at 100 Hz gives 2.5 seconds.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<double> statusValue(pid_t pid, const std::string& key)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        // The colon keeps "Rss" from matching the "RssAnon:" line.
        if (!line.starts_with(key + ":"))
            continue;
        std::istringstream value(line.substr(key.size() + 1));
        double number = 0;
        if (value >> number)
            return number;
    }
    return std::nullopt;
}

std::optional<double> memoryMiB(pid_t pid, const std::string& key)
{
    auto kib = statusValue(pid, key);
    // A status value of 2048 (KiB) gives 2.0 MiB.
    return kib ? std::optional(*kib / 1024) : std::nullopt;
}

} // namespace bench
