#include "platform/foundation/StopSignals.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStopSignals[] = { SIGTERM, SIGINT, SIGHUP };

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : kStopSignals)
        sigaddset(&set, number);
    return set;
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

StopSignals::StopSignals()
{
    sigset_t stops = stopSignalSet();
    if (::pthread_sigmask(SIG_BLOCK, &stops, &m_previousMask) != 0)
        return;
    m_blocked = true;
    // A blocked signal is never dropped as ignored when it comes: it waits
    // to be read, also when the process was started ignoring it.
    m_descriptor = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_descriptor < 0) {
        Log::write("stop signals: cannot make a signalfd (errno " + std::to_string(errno)
            + "); SIGTERM, SIGINT and SIGHUP end the program outright");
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

} // namespace platform
