#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace bench {

// What a process of this machine costs, read from /proc.

// Processor time (user and system, all threads) in seconds.
std::optional<double> processorSeconds(pid_t pid);
// The number a line of /proc/PID/status starts with ("Threads", "VmRSS" in KiB, ...).
std::optional<double> statusValue(pid_t pid, const std::string& key);
// A memory line of /proc/PID/status ("VmRSS", "RssAnon", ...), in MiB.
std::optional<double> memoryMiB(pid_t pid, const std::string& key);

} // namespace bench
