#pragma once

#include "tools/lesson-run/Child.h"
#include "tools/lesson-run/EventLoop.h"
#include "tools/lesson-run/ReadyPattern.h"
#include "tools/lesson-run/StopDeadline.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lessonrun {

// Keeps a server of the run going. Its output and errors come through a
// pipe: each line is passed on to the run's output and appended to the log,
// opened anew for each line, so that a log a person empties or moves aside
// goes on with the lines that follow; the log is never read back. The
// first line that matches the ready pattern says it serves. Should it end
// while the run goes on, it says so and starts it again with the same
// arguments (so the same port and files), at once after a long run, after a
// pause that doubles after each quick end; it gives up after too many
// quick ends in a row, and when the first start ends before it was ready
// (a setting is wrong).
class ServiceSupervisor {
public:
    struct Settings {
        std::string name;
        std::filesystem::path log;
        std::string readyPattern;
        std::vector<std::string> command;
        int steadySeconds { 30 };
        int quickEnds { 5 };
        int pauseMillis { 1000 };
        // The run's lock, which its servers hold too.
        int keptDescriptor { -1 };
        // Whether its lines also go to the run's output, or only to the log.
        bool passesOnOutput { true };
    };
    enum class State { starting, serving, pausing, gaveUp, stopped };

    ServiceSupervisor(EventLoop& loop, Settings settings);
    ~ServiceSupervisor();
    ServiceSupervisor(const ServiceSupervisor&) = delete;
    ServiceSupervisor& operator=(const ServiceSupervisor&) = delete;

    // The first start; false, and the reason said, when it could not start.
    bool start();
    State state() const { return m_state; }
    // Whether it has said it serves since its first start.
    bool saidReady() const { return m_everReady; }
    // Ends the server as every program of the run is ended, and passes on
    // what it said as it stopped.
    void stop(const StopDeadline& deadline);
    // The same in two halves, so that the run stops it together with its
    // other servers: no more starts, and the server to stop (if running),
    // named; then, once it is stopped, what it said meanwhile passed on.
    std::optional<NamedChild> beginStop();
    void finishStop();

private:
    bool launch();
    void readOutput();
    void closeOutput();
    void passOnLine(const std::string& line);
    void check();

    EventLoop& m_loop;
    Settings m_settings;
    ReadyPattern m_ready;
    int m_check { 0 };
    State m_state { State::starting };
    std::optional<Child> m_child;
    int m_output { -1 };
    std::string m_partial;
    std::size_t m_bytesRead { 0 };
    bool m_everReady { false };
    bool m_readyThisStart { false };
    bool m_restarted { false };
    Clock::time_point m_began;
    std::optional<Clock::time_point> m_endSeenAt;
    std::optional<Clock::time_point> m_pauseEnds;
    int m_quickEnds { 0 };
    int m_pauseMillis { 0 };
};

} // namespace lessonrun
