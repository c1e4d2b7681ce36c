#pragma once

#include "platform/rtm/mqtt/MqttArrivalGate.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brokerlimits {

// What each user of the broker may publish: the rate rule every client
// applies to what arrives from one sender (MqttArrivalGate, with the same
// limits unless the broker's options say otherwise), applied at the broker
// by log-in name. A flood is refused there, before it fills the queue that
// the broker keeps for each receiver that lags and so pushes out what others
// send. Refusals are counted and reported in one line at most every
// kReportIntervalSeconds. Used on the broker's one thread.
class PublishLimits {
public:
    using Limits = platform::MqttArrivalGate::Limits;
    static constexpr double kReportIntervalSeconds { 10 };
    // A report names at most this many senders, those refused most.
    static constexpr std::size_t kNamedSenders { 3 };
    // Senders counted by name for one report; the rest only in the total.
    static constexpr std::size_t kCountedSenders { 64 };

    explicit PublishLimits(Limits limits = {})
        : m_gate(limits)
    {
    }

    // The limits from the broker's options for the plugin (name, value):
    // each of messages_per_second, burst_messages, bytes_per_second and
    // burst_bytes replaces the default. Empty, with `error` saying why, for
    // an unknown name or a value that is not a positive number.
    static std::optional<Limits> limitsFromOptions(
        const std::vector<std::pair<std::string, std::string>>& options, std::string& error);

    // Whether `user` may publish a message of `bytes` (topic and payload) at
    // `now` (seconds of a steady clock).
    bool admit(std::string_view user, std::size_t bytes, double now);

    // The line to log about the refusals not yet reported: the first as soon
    // as it happens, later ones once kReportIntervalSeconds have passed since
    // the last report, and with `finalReport` whatever is left.
    std::optional<std::string> report(double now, bool finalReport = false);

private:
    platform::MqttArrivalGate m_gate;
    std::size_t m_refused { 0 };
    std::map<std::string, std::size_t, std::less<>> m_refusedBySender;
    std::optional<double> m_lastReport;
};

} // namespace brokerlimits
