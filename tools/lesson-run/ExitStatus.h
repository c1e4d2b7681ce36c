#pragma once

#include <string>

#include <sys/wait.h>

namespace lessonrun {

// How a program ended: its own exit status, or the signal that ended it.
struct ExitStatus {
    bool bySignal { false };
    int number { 0 };

    static ExitStatus exited(int code) { return { false, code }; }
    static ExitStatus killedBy(int signal) { return { true, signal }; }
    static ExitStatus of(const siginfo_t& ended);

    // "exit status 1", "killed by SIGKILL".
    std::string describe() const;
    // As a shell gives it: the code, or 128 and the signal's number.
    int asShellStatus() const { return bySignal ? 128 + number : number; }
    bool operator==(const ExitStatus&) const = default;
};

// "SIGTERM" for 15; "signal N" for one without a name.
std::string signalName(int number);

} // namespace lessonrun
