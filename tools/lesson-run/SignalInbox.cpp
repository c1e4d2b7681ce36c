/*
 * Turns chosen signals into records read from a descriptor. The constructor resets their actions
 * to default, blocks them and opens a signalfd on them, which take drains without blocking. The
 * actions in force at start are captured once, before anything changes them. They decide which
 * signals are taken, and which stay ignored in the children that resetSignalsForExec prepares.
 * stopThisProcess and endBySignal deliver a blocked signal to the process itself by unblocking it
 * briefly.
 */
#include "tools/lesson-run/SignalInbox.h"

#include <csignal>
#include <mutex>
#include <stdexcept>
#include <string>

#include <cerrno>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

namespace lessonrun {

namespace {

constexpr int kStops[] = { SIGINT, SIGTERM, SIGHUP };
constexpr int kJobControl[] = { SIGTSTP, SIGTTIN };

// What the run was started ignoring; what its children keep ignoring. Read
// by forked children, so plain data set once before any fork.
sigset_t g_ignoredAtStart;
sigset_t g_keptIgnoredForChildren;

void readStartActions()
{
    static std::once_flag once;
    // Whichever comes first, wasIgnoredAtStart or the constructor, takes the snapshot; later calls
    // reuse it.
    std::call_once(once, [] {
        sigemptyset(&g_ignoredAtStart);
        sigemptyset(&g_keptIgnoredForChildren);
        for (int number = 1; number < NSIG; ++number) {
            struct sigaction action {};
            if (number == SIGKILL || number == SIGSTOP || ::sigaction(number, nullptr, &action) != 0)
                continue;
            // A handler installed with SA_SIGINFO does not count as ignoring, even if the shared
            // field reads SIG_IGN.
            if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN) {
                sigaddset(&g_ignoredAtStart, number);
                // SIGCHLD ignored would leave children uncollectable.
                if (number != SIGINT && number != SIGTERM && number != SIGCHLD)
                    sigaddset(&g_keptIgnoredForChildren, number);
            }
        }
    });
}

// SIGINT and SIGCHLD are always taken, any other only if not ignored at start. Under nohup, SIGHUP
// is ignored, so it is not taken.
bool taken(int number) { return number == SIGINT || number == SIGCHLD || !wasIgnoredAtStart(number); }

} // namespace

bool wasIgnoredAtStart(int number)
{
    readStartActions();
    return sigismember(&g_ignoredAtStart, number) == 1;
}

SignalInbox::SignalInbox()
{
    readStartActions();
    sigset_t read;
    sigemptyset(&read);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    const auto take = [&](int number) {
        if (!taken(number))
            return;
        ::sigaction(number, &defaultAction, nullptr);
        sigaddset(&read, number);
    };
    for (int number : kStops)
        take(number);
    for (int number : kJobControl)
        take(number);
    take(SIGCHLD);
    sigset_t blocked = read;
    sigaddset(&blocked, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    // Only the signals in `read` come through the descriptor; SIGTTOU is blocked but never read.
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
        // Each record is a whole siginfo. A short read, or EAGAIN when nothing is pending, yields
        // nothing.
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
    struct sigaction action {};
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP)
            continue;
        // A child ignores only what the run was started ignoring, less SIGINT, SIGTERM and
        // SIGCHLD. Every other action is default, and the mask is emptied so that the program it
        // runs receives signals.
        action.sa_handler = sigismember(&g_keptIgnoredForChildren, number) == 1 ? SIG_IGN : SIG_DFL;
        ::sigaction(number, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void stopThisProcess(int number)
{
    // Raised while blocked, it waits; unblocked, its default action stops
    // the process there, and the call returns once it is continued.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::raise(number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
}

void endBySignal(int number)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(number, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::raise(number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

} // namespace lessonrun
