/*
 * Queues the network thread's events and arrivals under one mutex for the main thread. An entry's
 * sequence number is m_firstSequence plus its queue position. Two maps keep the latest waiting
 * State per topic and the latest waiting Message or Own per member, so that a newer state
 * overwrites a waiting one unless a message of that member came after it. take pops entries in
 * order and clears the map records that point at them.
 */
#include "platform/rtm/mqtt/MqttArrivalInbox.h"

#include <algorithm>

namespace platform {

namespace {

std::size_t sizeOf(const MqttArrivalInbox::Entry& entry) { return entry.topic.size() + entry.payload.size(); }

// The member an arrival belongs to: every topic names its publisher last.
std::string_view memberOf(std::string_view topic)
{
    auto slash = topic.rfind('/');
    return slash == std::string_view::npos ? topic : topic.substr(slash + 1);
}

} // namespace

MqttArrivalInbox::Pushed MqttArrivalInbox::pushEvent(std::function<void()> event)
{
    Entry entry;
    entry.event = std::move(event);
    std::lock_guard lock(m_mutex);
    return append(std::move(entry));
}

MqttArrivalInbox::Pushed MqttArrivalInbox::pushArrival(
    Kind kind, std::string_view topic, std::string_view payload, bool retained)
{
    std::lock_guard lock(m_mutex);
    if (kind == Kind::Message) {
        // Only messages count against these limits, by topic plus payload bytes; when the limit is
        // reached, the newest arrival is dropped and counted.
        auto bytes = topic.size() + payload.size();
        if (m_queuedMessages + 1 > kMaxQueuedMessages || m_queuedMessageBytes + bytes > kMaxQueuedMessageBytes) {
            ++m_droppedMessages;
            return Pushed::Dropped;
        }
        ++m_queuedMessages;
        m_queuedMessageBytes += bytes;
    }
    // The sequence number an appended entry will get, e.g. front at 10 with 3 entries waiting
    // gives 13.
    const std::uint64_t sequence = m_firstSequence + m_entries.size();
    if (kind == Kind::State) {
        auto waiting = m_waitingState.find(topic);
        auto lastMessage = m_lastMessageOf.find(memberOf(topic));
        // E.g. a state of member b waiting at 12 and a message of b at 14: the new state is
        // appended at the end rather than written into 12, keeping b's order.
        bool overtakes = lastMessage != m_lastMessageOf.end() && waiting != m_waitingState.end()
            && lastMessage->second > waiting->second;
        if (waiting != m_waitingState.end() && !overtakes) {
            // Updated in place: the entry keeps its queue position, and only the queued byte count
            // changes.
            auto& entry = m_entries[waiting->second - m_firstSequence];
            m_queuedBytes = m_queuedBytes - entry.payload.size() + payload.size();
            m_peakQueuedBytes = std::max(m_peakQueuedBytes, m_queuedBytes);
            entry.payload.assign(payload);
            entry.retained = retained;
            return Pushed::Queued;
        }
        m_waitingState.insert_or_assign(std::string(topic), sequence);
    } else {
        // Own markers take this branch too, so they also stop an earlier state of the same member
        // from being overwritten.
        m_lastMessageOf.insert_or_assign(std::string(memberOf(topic)), sequence);
    }
    return append(Entry { kind, std::string(topic), std::string(payload), retained, {} });
}

MqttArrivalInbox::Pushed MqttArrivalInbox::append(Entry entry)
{
    m_queuedBytes += sizeOf(entry);
    m_peakQueuedBytes = std::max(m_peakQueuedBytes, m_queuedBytes);
    m_entries.push_back(std::move(entry));
    // Only the first push after the inbox stopped asking for a drain returns NeedsDrain.
    if (m_drainAsked)
        return Pushed::Queued;
    m_drainAsked = true;
    return Pushed::NeedsDrain;
}

std::vector<MqttArrivalInbox::Entry> MqttArrivalInbox::take(std::size_t most, bool& more)
{
    std::vector<Entry> taken;
    std::lock_guard lock(m_mutex);
    while (!m_entries.empty() && taken.size() < most) {
        auto& entry = m_entries.front();
        m_queuedBytes -= sizeOf(entry);
        if (entry.kind == Kind::Message) {
            --m_queuedMessages;
            m_queuedMessageBytes -= entry.topic.size() + entry.payload.size();
        }
        auto& latest = entry.kind == Kind::State ? m_waitingState : m_lastMessageOf;
        if (entry.kind != Kind::Event) {
            auto waiting = latest.find(entry.kind == Kind::State ? std::string_view(entry.topic) : memberOf(entry.topic));
            // Removed only while it still points at this entry; if a later entry has the same key,
            // its record is kept.
            if (waiting != latest.end() && waiting->second == m_firstSequence)
                latest.erase(waiting);
        }
        taken.push_back(std::move(entry));
        m_entries.pop_front();
        ++m_firstSequence;
    }
    more = !m_entries.empty();
    // When nothing remains, the next push returns NeedsDrain; when entries remain, the caller
    // posts the next drain itself.
    m_drainAsked = more;
    return taken;
}

std::uint64_t MqttArrivalInbox::droppedMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_droppedMessages;
}

std::size_t MqttArrivalInbox::peakQueuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_peakQueuedBytes;
}

} // namespace platform
