#include "platform/rtm/mqtt/MqttNetworkThreads.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>

namespace platform {

namespace {

using namespace std::chrono_literals;

// What the exit waits at most: for closing connections to finish, then for
// every thread to stop (a turn of a network thread's loop is 100 ms). Well
// under what a person who has just closed the program would notice.
constexpr auto kClosingMoment = 250ms;
constexpr auto kStoppingMoment = 150ms;

// How often a wait for earlier closes asks whether it is still wanted.
constexpr auto kWaitTurn = 100ms;

} // namespace

struct MqttNetworkThreads::Register {
    std::mutex mutex;
    std::condition_variable changed;
    // In the order they started.
    std::list<std::shared_ptr<Thread>> threads;
    bool exiting { false };
};

MqttNetworkThreads::Register& MqttNetworkThreads::threads()
{
    // Never destroyed: threads still use it while the process exits.
    static auto* all = new Register;
    return *all;
}

std::shared_ptr<MqttNetworkThreads::Thread> MqttNetworkThreads::starting(std::string userId)
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(&MqttNetworkThreads::atExit); });
    std::shared_ptr<Thread> thread(new Thread(std::move(userId)));
    auto& all = threads();
    std::lock_guard lock(all.mutex);
    all.threads.push_back(thread);
    return thread;
}

void MqttNetworkThreads::ended(const Thread& thread)
{
    auto& all = threads();
    {
        std::lock_guard lock(all.mutex);
        all.threads.remove_if([&](const auto& listed) { return listed.get() == &thread; });
    }
    all.changed.notify_all();
}

void MqttNetworkThreads::Thread::closing()
{
    auto& all = threads();
    {
        std::lock_guard lock(all.mutex);
        m_closing = true;
    }
    all.changed.notify_all();
}

void MqttNetworkThreads::Thread::waiting(bool inside)
{
    auto& all = threads();
    {
        std::lock_guard lock(all.mutex);
        m_waiting = inside;
    }
    all.changed.notify_all();
}

void MqttNetworkThreads::Thread::stopIfExiting()
{
    auto& all = threads();
    std::unique_lock lock(all.mutex);
    if (!all.exiting)
        return;
    m_stopped = true;
    all.changed.notify_all();
    all.changed.wait(lock, [] { return false; });
}

bool MqttNetworkThreads::Thread::followsAClose() const
{
    for (const auto& other : threads().threads) {
        if (other.get() == this)
            return false;
        if (other->m_userId == m_userId && other->m_closing)
            return true;
    }
    return false;
}

void MqttNetworkThreads::Thread::waitForEarlierCloses(SteadyClock::time_point until, const std::function<bool()>& stop)
{
    auto& all = threads();
    std::unique_lock lock(all.mutex);
    while (!all.exiting && followsAClose() && SteadyClock::now() < until) {
        all.changed.wait_until(lock, std::min(until, SteadyClock::now() + kWaitTurn));
        lock.unlock();
        bool stopped = stop();
        lock.lock();
        if (stopped)
            return;
    }
}

void MqttNetworkThreads::atExit()
{
    auto& all = threads();
    std::unique_lock lock(all.mutex);
    auto any = [&](auto which) {
        return std::any_of(all.threads.begin(), all.threads.end(), [&](const auto& thread) { return which(*thread); });
    };
    all.changed.wait_for(lock, kClosingMoment, [&] {
        return !any([](const Thread& thread) { return thread.m_closing && !thread.m_waiting && !thread.m_stopped; });
    });
    all.exiting = true;
    all.changed.wait_for(lock, kStoppingMoment,
        [&] { return !any([](const Thread& thread) { return !thread.m_waiting && !thread.m_stopped; }); });
}

} // namespace platform
