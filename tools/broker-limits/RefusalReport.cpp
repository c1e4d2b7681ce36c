/*
 * Tallies refusals in total and per user, and turns the tally into one summary line that then
 * starts it afresh.
 */
#include "tools/broker-limits/RefusalReport.h"

#include <algorithm>
#include <vector>

namespace brokerlimits {

void RefusalReport::count(std::string_view user)
{
    ++m_refused;
    auto counted = m_refusedByUser.find(user);
    // A user already counted goes on counting past the cap; a new one beyond kCountedUsers shows
    // only in the total.
    if (counted != m_refusedByUser.end())
        ++counted->second;
    else if (m_refusedByUser.size() < kCountedUsers)
        m_refusedByUser.emplace(std::string(user), 1);
}

std::optional<std::string> RefusalReport::line(double now, bool finalReport)
{
    // With no line yet, m_lastLine is empty, so the first refusal is reported at once.
    if (m_refused == 0 || (!finalReport && m_lastLine && now - *m_lastLine < kIntervalSeconds))
        return std::nullopt;
    std::vector<std::pair<std::string, std::size_t>> users(m_refusedByUser.begin(), m_refusedByUser.end());
    // Stable, so tied users keep the map's name order.
    std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text = m_wording.heading + ": refused " + std::to_string(m_refused) + " "
        + (m_refused == 1 ? m_wording.singular : m_wording.plural) + " " + m_wording.reason + " (";
    std::size_t named = std::min(users.size(), kNamedUsers);
    std::size_t namedCount = 0;
    for (std::size_t i = 0; i < named; ++i) {
        text += (i ? ", " : "") + users[i].first + ": " + std::to_string(users[i].second);
        namedCount += users[i].second;
    }
    // With 7 refused and the named counts 4, 1 and 1, the remaining 1 goes to "from others".
    if (m_refused > namedCount)
        text += (named ? ", " : "") + std::to_string(m_refused - namedCount) + " from others";
    text += ")";
    m_refused = 0;
    m_refusedByUser.clear();
    m_lastLine = now;
    return text;
}

} // namespace brokerlimits
