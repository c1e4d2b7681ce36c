#include "tools/lesson-run/SignalInbox.h"

#include <csignal>
#include <stdexcept>
#include <string>

#include <cerrno>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

namespace lessonrun {

namespace {

constexpr int kTaken[] = { SIGINT, SIGTERM, SIGHUP, SIGCHLD };

} // namespace

SignalInbox::SignalInbox()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int number : kTaken) {
        ::sigaction(number, &defaultAction, nullptr);
        sigaddset(&blocked, number);
    }
    sigaddset(&blocked, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    sigset_t read;
    sigemptyset(&read);
    for (int number : kTaken)
        sigaddset(&read, number);
    m_descriptor = ::signalfd(-1, &read, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_descriptor < 0)
        throw std::runtime_error(std::string("cannot take signals: ") + std::strerror(errno));
}

SignalInbox::~SignalInbox()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::optional<int> SignalInbox::take()
{
    signalfd_siginfo info {};
    for (;;) {
        ssize_t got = ::read(m_descriptor, &info, sizeof info);
        if (got == static_cast<ssize_t>(sizeof info))
            return static_cast<int>(info.ssi_signo);
        if (got < 0 && errno == EINTR)
            continue;
        return std::nullopt;
    }
}

void resetSignalsForExec()
{
    // Only async-signal-safe calls: this runs in a forked child.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP)
            ::sigaction(number, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace lessonrun
