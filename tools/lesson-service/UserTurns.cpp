#include "tools/lesson-service/UserTurns.h"

#include <algorithm>
#include <utility>

namespace lessonservice {

UserTurns::Turn::Turn(UserTurns& turns, std::string key, std::uint64_t ticket)
    : m_turns(&turns)
    , m_key(std::move(key))
    , m_ticket(ticket)
{
}

UserTurns::Turn::Turn(Turn&& other) noexcept
    : m_turns(std::exchange(other.m_turns, nullptr))
    , m_key(std::move(other.m_key))
    , m_ticket(other.m_ticket)
{
}

UserTurns::Turn::~Turn()
{
    if (m_turns)
        m_turns->end(m_key, m_ticket);
}

std::optional<UserTurns::Turn> UserTurns::take(const std::string& key, std::chrono::steady_clock::duration wait)
{
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(m_mutex);
    // A map's entries stay put, and this one is not erased while it holds
    // this ticket.
    auto& queue = m_queues[key];
    // Beside the one whose turn is on, at most kMostWaiting.
    if (queue.size() > kMostWaiting)
        return std::nullopt;
    std::uint64_t ticket = m_nextTicket++;
    queue.push_back(ticket);
    ++m_waiting;
    bool on = m_turnEnded.wait_until(lock, deadline, [&] { return queue.front() == ticket; });
    --m_waiting;
    if (on)
        return Turn(*this, key, ticket);
    // Given up: those behind it come forward. Its turn never came, so the
    // first ticket is another's and the queue is not left empty.
    queue.erase(std::find(queue.begin(), queue.end(), ticket));
    return std::nullopt;
}

void UserTurns::end(const std::string& key, std::uint64_t ticket)
{
    {
        std::lock_guard lock(m_mutex);
        auto queue = m_queues.find(key);
        if (queue == m_queues.end())
            return;
        auto& tickets = queue->second;
        tickets.erase(std::find(tickets.begin(), tickets.end(), ticket));
        if (tickets.empty())
            m_queues.erase(queue);
    }
    m_turnEnded.notify_all();
}

std::size_t UserTurns::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace lessonservice
