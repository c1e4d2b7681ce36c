#pragma once

#include "tools/broker-limits/RefusalReport.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brokerlimits {

// How often each user may log in to the broker: a bucket of log-ins per user
// name that refills steadily and holds a burst, so that a client that comes
// back after a dropped connection gets in at once, again and again, while
// one that connects and drops without end (each time leaving a will for the
// broker to publish, and lines in its log) is held to the steady rate.
//
// The broker asks before it checks the password, so a log-in is taken from
// the bucket when it is asked for and given back (refund) when the password
// turns out wrong: someone who does not know a user's token cannot use up
// that user's log-ins. A log-in refused here is not taken from the bucket.
// Used on the broker's one thread.
class LogInLimits {
public:
    struct Limits {
        double logInsPerSecond { 0.2 };
        double burstLogIns { 20 };
    };

    LogInLimits() = default;
    explicit LogInLimits(Limits limits)
        : m_limits(limits)
    {
    }

    // Whether `user` may log in at `now` (seconds of a steady clock); if so,
    // the log-in is taken from his bucket.
    bool admit(std::string_view user, double now);
    // Gives back a log-in that `user` was admitted to but that failed later.
    void refund(std::string_view user);

    // Users whose bucket is not full: a full bucket is the same as none.
    std::size_t trackedUsers() const { return m_users.size(); }

    // The line to log about the refusals not yet reported (RefusalReport::line).
    std::optional<std::string> report(double now, bool finalReport = false) { return m_report.line(now, finalReport); }

private:
    struct Bucket {
        double logIns { 0 };
        double last { 0 };
    };
    void forgetFullBuckets(double now);

    Limits m_limits;
    std::map<std::string, Bucket, std::less<>> m_users;
    RefusalReport m_report { { "log-in limits", "log-in", "log-ins", "above their user's rate" } };
};

} // namespace brokerlimits
