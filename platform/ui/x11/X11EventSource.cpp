/*
 * Implements the run loop's wait on a display: waitForEvents flushes Xlib and returns at once if
 * events are queued or a wake-up is pending, and otherwise polls the wake pipe, the X socket and
 * the watched descriptors. wakeUp sets a flag and writes one byte so a sleeping poll returns.
 */
#include "platform/ui/x11/X11EventSource.h"

#include "platform/foundation/Log.h"
#include "platform/ui/x11/X11WindowSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::x11 {

X11EventSource::X11EventSource(std::weak_ptr<X11WindowSystem> system)
    : m_system(std::move(system))
{
    int fds[2];
    // Without a pipe both descriptors stay -1, and the loop falls back to short timed polls.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
    } else {
        Log::write("x11: cannot make the run loop's wake pipe; the loop polls instead");
    }
}

X11EventSource::~X11EventSource()
{
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

void X11EventSource::waitForEvents(std::int64_t timeoutNanos)
{
    auto system = m_system.lock();
    if (system) {
        // Requests made during the turn go out before the loop sleeps, and
        // events Xlib has already read would never wake poll().
        if (system->flushAndCountQueuedEvents() > 0)
            return;
    }
    if (m_woken.exchange(false)) {
        drainWakePipe();
        return;
    }
    std::vector<pollfd> fds;
    if (m_wakeRead >= 0)
        fds.push_back({ m_wakeRead, POLLIN, 0 });
    if (system)
        fds.push_back({ system->connectionFileDescriptor(), POLLIN, 0 });
    for (int watched : m_watched)
        fds.push_back({ watched, POLLIN, 0 });
    int timeoutMillis = -1;
    // Rounds up to whole milliseconds, so 1 nanosecond waits 1 ms, and caps the wait at 2^30 ms to
    // fit an int; a negative timeout waits without limit.
    if (timeoutNanos >= 0)
        timeoutMillis = static_cast<int>(std::min<std::int64_t>((timeoutNanos + 999'999) / 1'000'000, 1 << 30));
    // With no pipe a wake-up only sets the flag, so an endless wait is cut to 10 ms to notice it.
    if (m_wakeRead < 0 && timeoutMillis < 0)
        timeoutMillis = 10;
    int ready = ::poll(fds.data(), fds.size(), timeoutMillis);
    if (ready < 0 && errno != EINTR)
        Log::write("x11: waiting for events failed (errno " + std::to_string(errno) + ")");
    // Clearing the flag before draining lets any later wakeUp be seen by the next wait, through
    // the flag or a fresh byte.
    m_woken = false;
    drainWakePipe();
}

void X11EventSource::wakeUp()
{
    // Only the first wake-up since the loop last cleared the flag writes a byte, so repeated calls
    // do not fill the pipe.
    if (m_woken.exchange(true))
        return;
    if (m_wakeWrite >= 0) {
        char byte = 1;
        // A full pipe already wakes the loop; nothing to do about EAGAIN.
        [[maybe_unused]] auto written = ::write(m_wakeWrite, &byte, 1);
    }
}

void X11EventSource::dispatchPendingEvents()
{
    if (auto system = m_system.lock())
        system->processPendingEvents();
}

void X11EventSource::drainWakePipe()
{
    if (m_wakeRead < 0)
        return;
    char buffer[64];
    while (::read(m_wakeRead, buffer, sizeof buffer) > 0) {
    }
}

} // namespace platform::x11
