/*
 * Limits each sender with two token buckets, one for messages and one for bytes. Each bucket
 * refills with the time elapsed, up to its burst size, and a message passes only if both buckets
 * can pay for it.
 */
#include "platform/rtm/mqtt/MqttArrivalGate.h"

#include <algorithm>

namespace platform {

bool MqttArrivalGate::admit(std::string_view topic, std::size_t bytes, double now)
{
    // The sender is the last topic level; a topic without '/' is the sender itself, e.g.
    // "room/7/alice" gives "alice".
    auto slash = topic.rfind('/');
    return admitFrom(slash == std::string_view::npos ? topic : topic.substr(slash + 1), bytes, now);
}

bool MqttArrivalGate::admitFrom(std::string_view sender, std::size_t bytes, double now)
{
    auto found = m_senders.find(sender);
    if (found == m_senders.end()) {
        if (m_senders.size() >= kMaxSenders) {
            // A linear scan for the smallest last time, over at most kMaxSenders entries.
            auto oldest = std::min_element(m_senders.begin(), m_senders.end(),
                [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            m_senders.erase(oldest);
        }
        found = m_senders.emplace(std::string(sender), Buckets { m_limits.burstMessages, m_limits.burstBytes, now }).first;
    }
    auto& buckets = found->second;
    // Clamped at zero so a clock reading earlier than last never drains the buckets.
    double elapsed = std::max(0.0, now - buckets.last);
    buckets.last = now;
    // E.g. with the default limits, 0.5 s idle adds 50 messages, capped at 300.
    buckets.messages = std::min(m_limits.burstMessages, buckets.messages + elapsed * m_limits.messagesPerSecond);
    buckets.bytes = std::min(m_limits.burstBytes, buckets.bytes + elapsed * m_limits.bytesPerSecond);
    auto size = static_cast<double>(bytes);
    if (buckets.messages < 1 || buckets.bytes < size)
        return false;
    buckets.messages -= 1;
    buckets.bytes -= size;
    return true;
}

} // namespace platform
