#include "platform/foundation/StopSignals.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessState.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define STOP_SIGNALS_CHECK_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define STOP_SIGNALS_CHECK_LEAKS 1
#endif
#endif
#ifdef STOP_SIGNALS_CHECK_LEAKS
#include <sanitizer/lsan_interface.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define STOP_SIGNALS_UNDER_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STOP_SIGNALS_UNDER_THREAD_CHECKER 1
#endif
#endif

namespace platform {

namespace {

constexpr int kStopSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The signal the program ends by; 0 while it ends with its status.
std::atomic<int>& endingSignalSlot()
{
    static std::atomic<int> signal { 0 };
    return signal;
}

// The last of the program's exit. Registered before the program makes
// anything that its exit undoes (see StopSignals()), it runs after every
// exit handler and destructor of the program's own, and long after the exit
// waits. Ending by the signal then skips what exit would still do: the
// handlers registered before it (objects made before it, the libraries'
// clean-up, the sanitizers' checks at exit) and the C library's flush of its
// streams. The flush and the leak checker's report are done here instead;
// the rest only frees what the process's end frees anyway. The thread
// checker's report of threads never joined has no call to run it early:
// under it the program ends with its status instead, so that the check
// still runs. The log keeps no buffer of its own
// (syslog and unbuffered stderr), and the user's settings are written whole
// as they change, so nothing else is waiting to be written.
void endByTheEndingSignal()
{
    int signal = endingSignalSlot().load();
    if (signal == 0)
        return;
#ifdef STOP_SIGNALS_UNDER_THREAD_CHECKER
    return;
#endif
    std::fflush(nullptr);
#ifdef STOP_SIGNALS_CHECK_LEAKS
    __lsan_do_leak_check();
#endif
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Every thread blocks it: raised on this one, it ends the process as soon as this one lets it through.
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Not reached; should the signal somehow not end it, the shell's code for a stop by it.
    ::_exit(128 + signal);
}

} // namespace

const char* StopSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

StopSignals::StopSignals(const IgnoredAtStart& ignoredAtStart)
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(endByTheEndingSignal); });

    sigemptyset(&m_taken);
    for (int number : kStopSignals) {
        if (number == SIGINT || !ignoredAtStart.contains(number))
            sigaddset(&m_taken, number);
        else
            Log::write(std::string("stop signals: the program was started ignoring ") + name(number) + "; it stays ignored");
    }
    if (::pthread_sigmask(SIG_BLOCK, &m_taken, &m_previousMask) != 0)
        return;
    m_blocked = true;
    // A blocked signal is never dropped as ignored when it comes: it waits
    // to be read, also SIGINT when the process was started ignoring it.
    m_descriptor = ::signalfd(-1, &m_taken, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_descriptor < 0) {
        Log::write("stop signals: cannot make a signalfd (errno " + std::to_string(errno)
            + "); the stop signals end the program outright");
        restore();
    }
}

StopSignals::~StopSignals()
{
    if (m_descriptor >= 0) {
        if (m_onSignal)
            RunLoop::main().stopWatchingDescriptor(m_descriptor);
        ::close(m_descriptor);
    }
    if (!m_held)
        restore();
}

void StopSignals::restore()
{
    if (!m_blocked)
        return;
    m_blocked = false;
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

void StopSignals::deliverTo(std::function<void(int signal)> onSignal)
{
    if (m_descriptor < 0)
        return;
    m_onSignal = std::move(onSignal);
    RunLoop::main().watchDescriptor(m_descriptor, [this] { readPending(); });
}

void StopSignals::readPending()
{
    signalfd_siginfo taken {};
    while (::read(m_descriptor, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
        int number = static_cast<int>(taken.ssi_signo);
        Log::write(std::string("stop signals: ") + name(number) + " from process " + std::to_string(taken.ssi_pid));
        // The function may end the program; a copy outlives whatever it drops.
        auto onSignal = m_onSignal;
        if (onSignal)
            onSignal(number);
    }
}

void StopSignals::endProgramBy(int signal)
{
    static std::once_flag resettable;
    std::call_once(resettable, [] { ProcessState::registerReset("stop signals: ending signal", [] { endingSignalSlot() = 0; }); });
    int none = 0;
    endingSignalSlot().compare_exchange_strong(none, signal);
}

std::optional<int> StopSignals::endingSignal()
{
    int signal = endingSignalSlot().load();
    if (signal == 0)
        return std::nullopt;
    return signal;
}

} // namespace platform
