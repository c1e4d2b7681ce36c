#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brokerlimits {

// Counts what the broker refused, by the user it refused, and words it as one
// log line at most every kIntervalSeconds, so that a flood of refusals costs
// the broker's log a few lines and not one per refusal. The first refusal is
// reported at once, so that a flood shows when it starts.
class RefusalReport {
public:
    struct Wording {
        // "publish limits": what the line starts with.
        std::string heading;
        // "message", "messages": what was refused.
        std::string singular;
        std::string plural;
        // "above their sender's rate": why.
        std::string reason;
    };
    static constexpr double kIntervalSeconds { 10 };
    // A line names at most this many users, those refused most.
    static constexpr std::size_t kNamedUsers { 3 };
    // Users counted by name for one line; the rest only in the total.
    static constexpr std::size_t kCountedUsers { 64 };

    explicit RefusalReport(Wording wording)
        : m_wording(std::move(wording))
    {
    }

    void count(std::string_view user);

    // The line about the refusals not yet reported: the first as soon as it
    // happens, later ones once kIntervalSeconds have passed since the last
    // line, and with `finalReport` whatever is left.
    std::optional<std::string> line(double now, bool finalReport = false);

private:
    Wording m_wording;
    std::size_t m_refused { 0 };
    std::map<std::string, std::size_t, std::less<>> m_refusedByUser;
    std::optional<double> m_lastLine;
};

} // namespace brokerlimits
