#pragma once

#include "platform/rtm/mqtt/MqttArrivalGate.h"
#include "tools/broker-limits/RefusalReport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brokerlimits {

// What each user of the broker may publish: the rate rule every client
// applies to what arrives from one sender (MqttArrivalGate, with the same
// limits unless the broker's options say otherwise), applied at the broker
// by log-in name to everything published in that name, the will that the
// broker publishes when his connection drops included. A flood is refused
// there, before it fills the queue that the broker keeps for each receiver
// that lags and so pushes out what others send. Refusals are reported in one
// line at most every RefusalReport::kIntervalSeconds. Used on the broker's
// one thread.
class PublishLimits {
public:
    using Limits = platform::MqttArrivalGate::Limits;

    explicit PublishLimits(Limits limits = {})
        : m_gate(limits)
    {
    }

    // Whether `user` may publish a message of `bytes` (topic and payload) at
    // `now` (seconds of a steady clock).
    bool admit(std::string_view user, std::size_t bytes, double now);

    // The line to log about the refusals not yet reported (RefusalReport::line).
    std::optional<std::string> report(double now, bool finalReport = false) { return m_report.line(now, finalReport); }

private:
    platform::MqttArrivalGate m_gate;
    RefusalReport m_report { { "publish limits", "message", "messages", "above their sender's rate" } };
};

} // namespace brokerlimits
