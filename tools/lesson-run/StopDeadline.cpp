/*
 * Turns a deadline given as text into milliseconds and back, and ends a set of the run's programs
 * under that deadline. stopChildren takes the children not yet collected and sends SIGTERM to
 * those with something left running. It then runs the event loop until all have ended whole or the
 * deadline passes, with stop signals ignored. Whatever remains gets SIGKILL and a message saying
 * whether the program itself or only what it started was killed, and last every child is
 * collected.
 */
#include "tools/lesson-run/StopDeadline.h"

#include "tools/lesson-run/Say.h"

#include <algorithm>
#include <csignal>

namespace lessonrun {

std::optional<StopDeadline> StopDeadline::parse(const std::string& seconds)
{
    // Whole seconds (1 to 4 digits), and a fraction of up to 3 digits.
    const auto point = seconds.find('.');
    // With no point, substr(0, npos) takes the whole text; ".5" leaves whole empty and is refused.
    const std::string whole = seconds.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : seconds.substr(point + 1);
    const auto digits = [](const std::string& text, std::size_t most) {
        return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string::npos;
    };
    // "12." has a point but an empty fraction, so it is refused, as is "12.3456".
    if (!digits(whole, 4) || (point != std::string::npos && !digits(fraction, 3)))
        return std::nullopt;
    // Padding makes the fraction milliseconds: "1.5" gives "500", so 1500 ms; "1.05" gives "050",
    // 1050 ms.
    fraction.resize(3, '0');
    auto length = std::chrono::milliseconds(std::stol(whole) * 1000 + std::stol(fraction));
    // Four digits allow up to 9999.999 s, so this check caps it; exactly 3600 s is still accepted.
    if (length > std::chrono::hours(1))
        return std::nullopt;
    return StopDeadline(length);
}

std::string StopDeadline::text() const
{
    auto millis = m_length.count();
    std::string text = std::to_string(millis / 1000);
    if (millis % 1000 != 0) {
        // Adding 1000 keeps leading zeros: 1050 ms gives "1050", then "050", trimmed to "05", so
        // "1.05".
        std::string fraction = std::to_string(1000 + millis % 1000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

void stopChildren(EventLoop& loop, const std::vector<NamedChild>& children, const StopDeadline& deadline)
{
    // Null children and ones already collected are left out of every later step.
    std::vector<NamedChild> running;
    for (const auto& named : children)
        if (named.child && !named.child->isCollected())
            running.push_back(named);
    // A child whose programs have all ended is not signalled, but it is still collected below.
    for (const auto& named : running)
        if (!named.child->hasEndedWhole())
            named.child->signal(SIGTERM);
    const auto allEnded = [&] { return std::ranges::all_of(running, [](const NamedChild& named) { return named.child->hasEndedWhole(); }); };
    loop.runUntil(allEnded, Clock::now() + deadline.length(), EventLoop::Stops::areIgnored);
    for (const auto& named : running) {
        if (named.child->hasEndedWhole())
            continue;
        // Read before SIGKILL: true when the program itself still runs, false when only what it
        // started remains.
        bool itself = !named.child->hasEnded();
        named.child->signal(SIGKILL);
        if (itself)
            say("run: the " + named.name + " did not end within " + deadline.text() + " s of SIGTERM; killed it (pid "
                + std::to_string(named.child->pid()) + ")");
        else
            say("run: what the " + named.name + " had started did not end within " + deadline.text() + " s of SIGTERM; killed it");
    }
    for (const auto& named : running)
        named.child->collect();
}

} // namespace lessonrun
