#pragma once

#include "tools/broker-limits/LogInLimits.h"
#include "tools/broker-limits/PublishLimits.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brokerlimits {

// The limits the broker's plugin applies, from the broker's options for it
// (`plugin_opt_<name> <value>` lines): each of messages_per_second,
// burst_messages, bytes_per_second and burst_bytes replaces the clients' own
// limit on what one user publishes, and logins_per_second and burst_logins
// the default limit on how often one user logs in.
struct BrokerLimitsOptions {
    PublishLimits::Limits publish;
    LogInLimits::Limits logIns;

    // Empty, with `error` saying why, for an unknown name or a value that is
    // not a positive number.
    static std::optional<BrokerLimitsOptions> parse(
        const std::vector<std::pair<std::string, std::string>>& options, std::string& error);
};

} // namespace brokerlimits
