/*
 * Turns a waitid result into an exit code or an ending signal, and words either for the log.
 */
#include "tools/lesson-run/ExitStatus.h"

#include <csignal>
#include <cstring>

namespace lessonrun {

ExitStatus ExitStatus::of(const siginfo_t& ended)
{
    if (ended.si_code == CLD_EXITED)
        return exited(ended.si_status);
    // Every other si_code is taken as an ending by the signal in si_status.
    return killedBy(ended.si_status);
}

std::string ExitStatus::describe() const
{
    if (bySignal)
        return "killed by " + signalName(number);
    return "exit status " + std::to_string(number);
}

std::string signalName(int number)
{
    const char* abbreviation = ::sigabbrev_np(number);
    if (abbreviation)
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(number);
}

} // namespace lessonrun
