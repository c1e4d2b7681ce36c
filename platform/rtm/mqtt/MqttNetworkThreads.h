#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The network threads of the process's broker connections. A connection's
// thread may outlive the connection's owner: when the owner lets go, the
// thread finishes the close (what was sent, the farewell, the DISCONNECT)
// beside the owner's thread, bounded by the connection's settings.
//
// A user's next session waits, on its own thread, for his sessions still
// closing, so that what they sent and their farewells reach the broker
// before the new one says it is online (as they did when the close waited
// on the owner's thread).
//
// The process's exit waits for none of them for long. It gives the closing
// ones a moment to finish (a broker that answers needs milliseconds), then
// has every thread stop where it stands, so that none keeps the exit
// waiting on a dead link or runs into the process's teardown (the TLS
// library's cleanup among it). A thread inside a wait that nothing can cut
// short (a connection attempt, whose name look-up may take seconds) is not
// waited for: it stops as soon as it comes out, or ends with the process.
class MqttNetworkThreads {
public:
    using SteadyClock = std::chrono::steady_clock;

    // One connection's network thread, as the others and the exit see it.
    class Thread {
    public:
        // The connection closes (its owner closed it or let go); any thread.
        void closing();

        // --- the network thread
        // Around a wait the exit cannot cut short (a connection attempt, the
        // pause before the next one); stopIfExiting() comes after it.
        void waiting(bool inside);
        // Once the process is exiting, never returns: the thread touches
        // nothing more and ends with the process.
        void stopIfExiting();
        // Waits until no thread of the same user that started earlier is
        // closing, `until` passes, or `stop` (asked every 100 ms) holds.
        void waitForEarlierCloses(SteadyClock::time_point until, const std::function<bool()>& stop);

    private:
        friend class MqttNetworkThreads;
        explicit Thread(std::string userId)
            : m_userId(std::move(userId))
        {
        }
        bool followsAClose() const;

        // The user it logs in.
        std::string m_userId;
        bool m_closing { false };
        bool m_waiting { false };
        bool m_stopped { false };
    };

    // A network thread about to start for a session of `userId`. Also makes
    // the process's exit wait for the threads as above, from the first call on.
    static std::shared_ptr<Thread> starting(std::string userId);
    // The thread has ended, or could not start: the last it does.
    static void ended(const Thread& thread);

private:
    struct Register;
    static Register& threads();
    static void atExit();
};

} // namespace platform
