#include "tools/broker-limits/PublishLimits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brokerlimits {

namespace {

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

std::optional<PublishLimits::Limits> PublishLimits::limitsFromOptions(
    const std::vector<std::pair<std::string, std::string>>& options, std::string& error)
{
    Limits limits;
    const std::pair<const char*, double Limits::*> known[] = {
        { "messages_per_second", &Limits::messagesPerSecond },
        { "burst_messages", &Limits::burstMessages },
        { "bytes_per_second", &Limits::bytesPerSecond },
        { "burst_bytes", &Limits::burstBytes },
    };
    for (const auto& [name, value] : options) {
        auto field = std::find_if(std::begin(known), std::end(known), [&](const auto& k) { return name == k.first; });
        if (field == std::end(known)) {
            error = "unknown option " + name + " (known: messages_per_second, burst_messages, bytes_per_second, burst_bytes)";
            return std::nullopt;
        }
        auto number = positiveNumber(value);
        if (!number) {
            error = "option " + name + " is not a positive number: \"" + value + "\"";
            return std::nullopt;
        }
        limits.*(field->second) = *number;
    }
    if (limits.burstMessages < 1) {
        error = "option burst_messages must let at least one message through";
        return std::nullopt;
    }
    return limits;
}

bool PublishLimits::admit(std::string_view user, std::size_t bytes, double now)
{
    if (m_gate.admitFrom(user, bytes, now))
        return true;
    ++m_refused;
    auto counted = m_refusedBySender.find(user);
    if (counted != m_refusedBySender.end())
        ++counted->second;
    else if (m_refusedBySender.size() < kCountedSenders)
        m_refusedBySender.emplace(std::string(user), 1);
    return false;
}

std::optional<std::string> PublishLimits::report(double now, bool finalReport)
{
    if (m_refused == 0 || (!finalReport && m_lastReport && now - *m_lastReport < kReportIntervalSeconds))
        return std::nullopt;
    std::vector<std::pair<std::string, std::size_t>> senders(m_refusedBySender.begin(), m_refusedBySender.end());
    std::stable_sort(senders.begin(), senders.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string line = "publish limits: refused " + std::to_string(m_refused) + (m_refused == 1 ? " message" : " messages")
        + " above their sender's rate (";
    std::size_t named = std::min(senders.size(), kNamedSenders);
    std::size_t namedCount = 0;
    for (std::size_t i = 0; i < named; ++i) {
        line += (i ? ", " : "") + senders[i].first + ": " + std::to_string(senders[i].second);
        namedCount += senders[i].second;
    }
    if (m_refused > namedCount)
        line += (named ? ", " : "") + std::to_string(m_refused - namedCount) + " from others";
    line += ")";
    m_refused = 0;
    m_refusedBySender.clear();
    m_lastReport = now;
    return line;
}

} // namespace brokerlimits
