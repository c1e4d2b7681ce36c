#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lessonservice {

// Decides one user's requests about one thing (his lesson, his media room)
// one at a time, in the order they came: each is judged against the state
// that the ones before it left, never side by side with them, so that
// requests sent at once get no more than the same requests one after
// another. Requests of other users, or about other things, never wait here.
//
// A request waits for its turn at most as long as its caller waits for the
// answer, and at most kMostWaiting of one key wait at a time: beyond either,
// it gets no turn and is refused, so that one user's burst costs only him.
class UserTurns {
public:
    static constexpr std::size_t kMostWaiting { 16 };

    // Held while its request is decided; the next one's turn comes when it goes.
    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        ~Turn();

    private:
        friend class UserTurns;
        Turn(UserTurns& turns, std::string key, std::uint64_t ticket);

        UserTurns* m_turns { nullptr };
        std::string m_key;
        std::uint64_t m_ticket { 0 };
    };

    UserTurns() = default;
    UserTurns(const UserTurns&) = delete;
    UserTurns& operator=(const UserTurns&) = delete;

    // The turn of the request about `key` ("<user>\n<thing>"), once those
    // before it are decided; nothing when it did not come within `wait`, or
    // too many wait already.
    [[nodiscard]] std::optional<Turn> take(const std::string& key, std::chrono::steady_clock::duration wait);
    // Requests now waiting for their turn, over all keys (for tests).
    std::size_t waiting() const;

private:
    void end(const std::string& key, std::uint64_t ticket);

    mutable std::mutex m_mutex;
    std::condition_variable m_turnEnded;
    // Each key's tickets in the order they came; the first one's turn is on.
    std::map<std::string, std::deque<std::uint64_t>> m_queues;
    std::uint64_t m_nextTicket { 1 };
    std::size_t m_waiting { 0 };
};

} // namespace lessonservice
