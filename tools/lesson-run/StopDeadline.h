#pragma once

#include "tools/lesson-run/Child.h"
#include "tools/lesson-run/EventLoop.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lessonrun {

// How long a program of the run has between SIGTERM and SIGKILL.
class StopDeadline {
public:
    // "5", "1.5", "0.25": seconds, up to an hour; nothing for anything else.
    static std::optional<StopDeadline> parse(const std::string& seconds);
    explicit StopDeadline(std::chrono::milliseconds length = std::chrono::seconds(5))
        : m_length(length)
    {
    }
    std::chrono::milliseconds length() const { return m_length; }
    // As a person reads it: "5", "1.5".
    std::string text() const;

private:
    std::chrono::milliseconds m_length;
};

// A program of the run, by the name the run calls it.
struct NamedChild {
    std::string name;
    Child* child;
};

// Ends the programs, the same for each: SIGTERM to all at once, one deadline
// for all, then SIGKILL for each still there (with what is left of its
// group), saying which; then collects them, so that their ports and files
// are free on return. Stop signals that come meanwhile change nothing.
void stopChildren(EventLoop& loop, const std::vector<NamedChild>& children, const StopDeadline& deadline);

} // namespace lessonrun
