/*
 * Turns the broker's plugin options, as name and value pairs, into BrokerLimitsOptions. Each name
 * is looked up in a fixed table that points at a field of the publish or log-in limits. A later
 * pair with the same name overwrites an earlier one, and fields that are not named keep their
 * defaults. The value must be a finite positive number, and both burst values must be at least 1.
 * On any failure the result is empty and `error` says why.
 */
#include "tools/broker-limits/BrokerLimitsOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brokerlimits {

namespace {

// The text must be a number as a whole. For example, "2.5" and "1e3" pass, while "5s", " 5",
// "inf", "0" and "-2" are refused.
std::optional<double> positiveNumber(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<BrokerLimitsOptions> BrokerLimitsOptions::parse(
    const std::vector<std::pair<std::string, std::string>>& options, std::string& error)
{
    BrokerLimitsOptions limits;
    const std::pair<const char*, double*> known[] = {
        { "messages_per_second", &limits.publish.messagesPerSecond },
        { "burst_messages", &limits.publish.burstMessages },
        { "bytes_per_second", &limits.publish.bytesPerSecond },
        { "burst_bytes", &limits.publish.burstBytes },
        { "logins_per_second", &limits.logIns.logInsPerSecond },
        { "burst_logins", &limits.logIns.burstLogIns },
    };
    for (const auto& [name, value] : options) {
        auto field = std::find_if(std::begin(known), std::end(known), [&](const auto& k) { return name == k.first; });
        if (field == std::end(known)) {
            error = "unknown option " + name + " (known:";
            for (const auto& k : known)
                error += std::string(k.first == known[0].first ? " " : ", ") + k.first;
            error += ")";
            return std::nullopt;
        }
        auto number = positiveNumber(value);
        if (!number) {
            error = "option " + name + " is not a positive number: \"" + value + "\"";
            return std::nullopt;
        }
        *field->second = *number;
    }
    // Checked after every pair is read, so the order of the options does not matter. A burst of
    // 0.5 is a positive number but is refused here.
    if (limits.publish.burstMessages < 1) {
        error = "option burst_messages must let at least one message through";
        return std::nullopt;
    }
    if (limits.logIns.burstLogIns < 1) {
        error = "option burst_logins must let at least one log-in through";
        return std::nullopt;
    }
    return limits;
}

} // namespace brokerlimits
