#include "tools/lesson-run/EventLoop.h"

#include <csignal>
#include <stdexcept>
#include <string>

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <unistd.h>

namespace lessonrun {

EventLoop::EventLoop()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        throw std::runtime_error(std::string("cannot make the event loop: ") + std::strerror(errno));
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = m_signals.descriptor();
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_signals.descriptor(), &event);
}

EventLoop::~EventLoop() { ::close(m_epoll); }

void EventLoop::watch(int descriptor, std::function<void()> onReadable)
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = descriptor;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0)
        throw std::runtime_error(std::string("cannot watch a descriptor: ") + std::strerror(errno));
    m_watched[descriptor] = std::move(onReadable);
}

void EventLoop::unwatch(int descriptor)
{
    if (m_watched.erase(descriptor) != 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, nullptr);
}

int EventLoop::addTurnCheck(std::function<void()> check)
{
    int id = m_nextCheck++;
    m_turnChecks[id] = std::move(check);
    return id;
}

void EventLoop::removeTurnCheck(int id) { m_turnChecks.erase(id); }

EventLoop::Outcome EventLoop::runUntil(const std::function<bool()>& done, std::optional<Clock::time_point> deadline, Stops stops)
{
    // A wait is not cut short by the time a person held the run stopped.
    const auto suspendedBefore = m_suspended;
    const auto movedDeadline = [&]() -> std::optional<Clock::time_point> {
        if (!deadline)
            return std::nullopt;
        return *deadline + (m_suspended - suspendedBefore);
    };
    for (;;) {
        // A signal that came with the event it caused (Ctrl-C and the end
        // of a server that Ctrl-C reached too) is always seen first.
        takeSignals();
        if (stops == Stops::endTheWait && m_stopSignal)
            return Outcome::stopped;
        if (done())
            return Outcome::done;
        if (deadline && Clock::now() >= *movedDeadline())
            return Outcome::timedOut;
        turn(movedDeadline());
    }
}

void EventLoop::turn(std::optional<Clock::time_point> until)
{
    // Children are looked at on every turn, and a turn at least every
    // 100 ms keeps a wait on something that sends no word (a port that
    // opens) going without a timer of its own.
    auto wake = Clock::now() + std::chrono::milliseconds(100);
    if (until && *until < wake)
        wake = *until;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
    epoll_event events[16];
    int ready = ::epoll_wait(m_epoll, events, 16, static_cast<int>(left < 0 ? 0 : left));
    takeSignals();
    for (int at = 0; at < ready; ++at) {
        int descriptor = events[at].data.fd;
        if (descriptor == m_signals.descriptor())
            continue;
        // The handler may unwatch others, or itself.
        auto handler = m_watched.find(descriptor);
        if (handler != m_watched.end()) {
            auto call = handler->second;
            call();
        }
    }
    auto checks = m_turnChecks;
    for (auto& [id, check] : checks)
        if (m_turnChecks.contains(id))
            check();
}

void EventLoop::takeSignals()
{
    while (auto number = m_signals.take()) {
        if (*number == SIGTSTP || *number == SIGTTIN)
            suspend(*number);
        else if (*number != SIGCHLD)
            noteStopSignal(*number);
    }
}

void EventLoop::noteStopSignal(int number)
{
    if (!m_stopSignal)
        m_stopSignal = number;
}

void EventLoop::suspend(int number)
{
    if (m_suspension.beforeStop)
        m_suspension.beforeStop(number);
    const auto stopped = Clock::now();
    stopThisProcess(number);
    m_suspended += Clock::now() - stopped;
    if (m_suspension.afterContinue)
        m_suspension.afterContinue();
}

} // namespace lessonrun
