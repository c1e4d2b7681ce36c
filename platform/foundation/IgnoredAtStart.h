#pragma once

#include <csignal>
#include <vector>

namespace platform {

// The signals this process was started ignoring: the SIG_IGN that a program
// inherits across exec, as nohup leaves SIGHUP and a script's background
// leaves SIGINT. By the shell's convention such a signal stays ignored, for
// the program and for the programs it starts.
//
// This process's record is read once, as the program is loaded and before
// its own code changes any disposition, so that a signal it comes to ignore
// for its own reasons (a library ignoring SIGPIPE around a write) is never
// taken for one it was started ignoring.
class IgnoredAtStart {
public:
    // This process's record.
    static const IgnoredAtStart& ofThisProcess();

    // A record of none, or of `signals`, for a part of the program under test.
    IgnoredAtStart() { sigemptyset(&m_signals); }
    explicit IgnoredAtStart(const std::vector<int>& signals);

    bool contains(int signal) const { return sigismember(&m_signals, signal) == 1; }

private:
    static IgnoredAtStart readFromProcess();

    sigset_t m_signals;
};

} // namespace platform
