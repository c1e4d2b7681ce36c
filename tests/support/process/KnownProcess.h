#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace testsupport {

// A process of a test's (one it started, or found among its programs'
// children), known by its id and its start time together. Ids are reused:
// an id a process of the test once had may name any program by now (a
// compiler of the build beside the tests, a program of the developer's), so
// a test signals a recorded process only through this, which signals
// nothing it cannot prove is the one recorded.
class KnownProcess {
public:
    // The process that has the id now; nothing when none has, or it has ended.
    static std::optional<KnownProcess> of(pid_t pid);
    // Those of `pids` that are running now.
    static std::vector<KnownProcess> of(const std::vector<pid_t>& pids);

    pid_t pid() const { return m_pid; }
    // Still the recorded process, and not ended (a zombie is ended).
    bool isRunning() const;
    // Sends the signal to the recorded process (through a descriptor of the
    // process itself, taken once its start time proved it the one); false,
    // signalling nothing, when the id names no process or another one now.
    bool signal(int number) const;

    bool operator==(const KnownProcess&) const = default;

    // A record kept elsewhere: the id, and the start time it had then.
    KnownProcess(pid_t pid, unsigned long long startTime)
        : m_pid(pid)
        , m_startTime(startTime)
    {
    }
    unsigned long long startTime() const { return m_startTime; }

private:
    pid_t m_pid;
    // Clock ticks from the machine's start (field 22 of /proc/PID/stat).
    unsigned long long m_startTime;
};

// What /proc/PID/stat says of a process now; nothing when there is none.
struct ProcessStat {
    char state { '?' };
    pid_t parent { 0 };
    pid_t group { 0 };
    unsigned long long startTime { 0 };
};
std::optional<ProcessStat> processStat(pid_t pid);

} // namespace testsupport
