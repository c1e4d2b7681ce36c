#include "tests/support/process/KnownProcess.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

std::optional<ProcessStat> processStat(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text))
        return std::nullopt;
    // The command name, in parentheses, may hold spaces and parentheses itself.
    auto afterName = text.rfind(") ");
    if (afterName == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(afterName + 2));
    ProcessStat stat;
    std::string skipped;
    fields >> stat.state >> stat.parent >> stat.group;
    // Fields 6 to 21, then the start time (22).
    for (int field = 6; field <= 21; ++field)
        fields >> skipped;
    if (!(fields >> stat.startTime))
        return std::nullopt;
    return stat;
}

std::optional<KnownProcess> KnownProcess::of(pid_t pid)
{
    auto stat = processStat(pid);
    if (!stat || stat->state == 'Z')
        return std::nullopt;
    return KnownProcess(pid, stat->startTime);
}

std::vector<KnownProcess> KnownProcess::of(const std::vector<pid_t>& pids)
{
    std::vector<KnownProcess> known;
    for (pid_t pid : pids)
        if (auto process = of(pid))
            known.push_back(*process);
    return known;
}

bool KnownProcess::isRunning() const
{
    auto stat = processStat(m_pid);
    return stat && stat->state != 'Z' && stat->startTime == m_startTime;
}

bool KnownProcess::signal(int number) const
{
    // Taken first, the descriptor holds whichever process has the id; the
    // start time read after it then tells whether that is the recorded one,
    // and a signal through it never reaches a later holder of the id.
    int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (descriptor < 0) {
        if (errno != ENOSYS)
            return false;
        // Kernels before 5.3: checked just before, which leaves a window.
        return isRunning() && ::kill(m_pid, number) == 0;
    }
    auto stat = processStat(m_pid);
    bool sent = stat && stat->startTime == m_startTime
        && ::syscall(SYS_pidfd_send_signal, descriptor, number, nullptr, 0) == 0;
    ::close(descriptor);
    return sent;
}

} // namespace testsupport
