#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a connection's network thread hands the main thread, in the order it
// happened: the connection's own events and the messages that arrived.
//
// Only what participants send is bounded by dropping: at most
// kMaxQueuedMessages messages or kMaxQueuedMessageBytes bytes of them wait
// at once. The channel's state (retained presences and memberships) is never
// dropped: a state that changes again while the main thread is behind takes
// the place of the one still waiting for the same topic, as long as no
// message of that member (the user the topic names last) came after it. So
// each member's entries keep their order (his membership never overtakes
// the messages he sent before it: the receiver would take them for a
// non-member's), and what waits is bounded by the member's topics times one
// more than his waiting messages. The client's own traffic (its markers to
// itself) is bounded by what it sends, and never dropped.
//
// Safe from any thread; the main thread takes entries in batches.
class MqttArrivalInbox {
public:
    static constexpr std::size_t kMaxQueuedMessages { 512 };
    static constexpr std::size_t kMaxQueuedMessageBytes { 4 * 1024 * 1024 };

    enum class Kind { Event, Message, State, Own };

    struct Entry {
        Kind kind { Kind::Event };
        std::string topic;
        std::string payload;
        bool retained { false };
        std::function<void()> event;
    };

    enum class Pushed {
        // Queued behind others: a drain is already on its way.
        Queued,
        // Queued into an inbox nobody drains yet: post a drain.
        NeedsDrain,
        // A message dropped because too much waits already.
        Dropped,
    };

    Pushed pushEvent(std::function<void()> event);
    Pushed pushArrival(Kind kind, std::string_view topic, std::string_view payload, bool retained);

    // Moves up to `most` entries out, oldest first. `more` says whether
    // entries remain, in which case the caller drains again; otherwise the
    // next push asks for a drain.
    std::vector<Entry> take(std::size_t most, bool& more);

    std::uint64_t droppedMessages() const;
    std::size_t peakQueuedBytes() const;

private:
    Pushed append(Entry entry);

    mutable std::mutex m_mutex;
    std::deque<Entry> m_entries;
    // The sequence number of m_entries.front().
    std::uint64_t m_firstSequence { 0 };
    // The latest waiting entry of each state topic, by sequence number.
    std::map<std::string, std::uint64_t, std::less<>> m_waitingState;
    // The latest waiting message (or own marker) of each member, by sequence
    // number: a state waiting before it may no longer take a newer value.
    std::map<std::string, std::uint64_t, std::less<>> m_lastMessageOf;
    bool m_drainAsked { false };
    std::size_t m_queuedMessages { 0 };
    std::size_t m_queuedMessageBytes { 0 };
    std::size_t m_queuedBytes { 0 };
    std::size_t m_peakQueuedBytes { 0 };
    std::uint64_t m_droppedMessages { 0 };
};

} // namespace platform
