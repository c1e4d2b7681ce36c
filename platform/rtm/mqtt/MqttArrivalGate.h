#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace platform {

// Lets through the messages of each sender only up to a rate (in messages
// and in bytes, each a bucket that refills steadily and holds a burst), so
// that one participant flooding the lesson cannot crowd out the others: the
// rest of his flood is dropped on the network thread before it costs the
// main thread anything. Senders are told apart by the last level of the
// topic, which names the publisher (the broker vouches for it); the broker
// applies the same rule to what each user publishes, by his log-in name. At
// most kMaxSenders are tracked; a new one replaces the one heard from
// longest ago. Used on one thread only.
class MqttArrivalGate {
public:
    struct Limits {
        double messagesPerSecond { 100 };
        double burstMessages { 300 };
        double bytesPerSecond { 512 * 1024 };
        double burstBytes { 2 * 1024 * 1024 };
    };
    static constexpr std::size_t kMaxSenders { 1024 };

    MqttArrivalGate() = default;
    explicit MqttArrivalGate(Limits limits)
        : m_limits(limits)
    {
    }

    // Whether a message of `bytes` on `topic` arriving at `now` (seconds of a
    // steady clock) is let through; one that is not is not counted against
    // the sender's rate.
    bool admit(std::string_view topic, std::size_t bytes, double now);
    // The same for a message of `bytes` from `sender`.
    bool admitFrom(std::string_view sender, std::size_t bytes, double now);

private:
    struct Buckets {
        double messages { 0 };
        double bytes { 0 };
        double last { 0 };
    };
    Limits m_limits;
    std::map<std::string, Buckets, std::less<>> m_senders;
};

} // namespace platform
