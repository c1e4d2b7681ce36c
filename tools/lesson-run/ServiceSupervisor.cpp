/*
 * Runs one server as a child whose merged output comes through a non-blocking pipe that the event
 * loop watches. readOutput splits it into lines, which passOnLine echoes, appends to the log and
 * checks for readiness. check, called on each loop turn, sees the child's end, lets its output
 * drain, then gives up, restarts at once, or pauses with a doubling delay before launch runs
 * again. stop, or beginStop then finishStop, ends the restarts, hands the child to the shared stop
 * and drains its last lines.
 */
#include "tools/lesson-run/ServiceSupervisor.h"

#include "tools/lesson-run/Say.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace lessonrun {

namespace {

// How long the output may stay open after the server ended (a child of
// its still writing), before the end is taken as it is.
constexpr auto kOutputAfterEnd = std::chrono::seconds(2);

// Seconds, with three decimals only when there is a remainder: 1000 gives "1" and 2500 gives
// "2.500".
std::string pauseText(int millis)
{
    std::string text = std::to_string(millis / 1000);
    if (millis % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", millis % 1000);
        text += fraction;
    }
    return text;
}

} // namespace

ServiceSupervisor::ServiceSupervisor(EventLoop& loop, Settings settings)
    : m_loop(loop)
    , m_settings(std::move(settings))
    , m_ready(m_settings.readyPattern)
    , m_pauseMillis(m_settings.pauseMillis)
{
    // The destructor removes this check before the members it uses go away.
    m_check = m_loop.addTurnCheck([this] { check(); });
}

ServiceSupervisor::~ServiceSupervisor()
{
    m_loop.removeTurnCheck(m_check);
    closeOutput();
}

bool ServiceSupervisor::start() { return launch(); }

bool ServiceSupervisor::launch()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        say("run: cannot start the " + m_settings.name + ": no pipe for its output");
        m_state = State::gaveUp;
        return false;
    }
    ChildSetup setup;
    setup.arguments = m_settings.command;
    setup.output = pipe[1];
    setup.error = pipe[1];
    setup.keptDescriptor = m_settings.keptDescriptor;
    setup.parentDeathSignal = SIGTERM;
    std::string error;
    auto child = Child::start(setup, error);
    ::close(pipe[1]);
    if (!child) {
        ::close(pipe[0]);
        say("run: " + error);
        m_state = State::gaveUp;
        return false;
    }
    m_child = std::move(child);
    m_output = pipe[0];
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    m_loop.watch(m_output, [this] { readOutput(); });
    m_began = Clock::now();
    // Each launch resets the per-start state: when its end was seen, and whether this start has
    // said it serves.
    m_endSeenAt.reset();
    m_readyThisStart = false;
    m_state = State::starting;
    return true;
}

void ServiceSupervisor::readOutput()
{
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Any other error ends this turn's reading, including EAGAIN once the pipe is drained; the
        // watch calls again when more arrives.
        if (got < 0)
            return;
        if (got == 0) {
            // End of file: the watch goes, and a last line without a newline is still passed on.
            closeOutput();
            return;
        }
        m_bytesRead += static_cast<std::size_t>(got);
        m_partial.append(buffer, static_cast<std::size_t>(got));
        // Each complete line is passed on without its newline; a trailing piece waits in m_partial
        // for the next read.
        for (auto end = m_partial.find('\n'); end != std::string::npos; end = m_partial.find('\n')) {
            passOnLine(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
    }
}

void ServiceSupervisor::closeOutput()
{
    if (m_output < 0)
        return;
    m_loop.unwatch(m_output);
    ::close(m_output);
    m_output = -1;
    if (!m_partial.empty()) {
        passOnLine(m_partial);
        m_partial.clear();
    }
}

void ServiceSupervisor::passOnLine(const std::string& line)
{
    // The person sees it before the log holds it.
    if (m_settings.passesOnOutput)
        passOn(STDOUT_FILENO, line + "\n");
    // The log is opened anew for each line; if it cannot be opened, the line still reaches the
    // output.
    int log = ::open(m_settings.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log >= 0) {
        passOn(log, line + "\n");
        ::close(log);
    }
    // Only the first match of each start counts. Later matches are ignored until the next launch.
    if (m_readyThisStart || !m_ready.isFoundIn(line))
        return;
    m_readyThisStart = true;
    if (m_restarted)
        say("run: the " + m_settings.name + " serves again");
    m_everReady = true;
    // A match after a stop began leaves the state alone.
    if (m_state == State::starting)
        m_state = State::serving;
}

void ServiceSupervisor::check()
{
    if (m_state == State::pausing) {
        // The pause is over: relaunch, unless a stop signal came, which leaves it pausing for the
        // stop to find.
        if (Clock::now() >= *m_pauseEnds && !m_loop.stopSignal()) {
            m_restarted = true;
            launch();
        }
        return;
    }
    if ((m_state != State::starting && m_state != State::serving) || !m_child || !m_child->hasEnded())
        return;
    // The run is stopping: the server's end is its stop (Ctrl-C in the
    // terminal may have reached it too), which the stop collects.
    if (m_loop.stopSignal())
        return;
    // All it said before its end is read first.
    if (!m_endSeenAt)
        m_endSeenAt = Clock::now();
    // Waits up to 2 s after the end was first seen for the pipe to close before collecting the
    // child.
    if (m_output >= 0 && Clock::now() - *m_endSeenAt < kOutputAfterEnd)
        return;
    closeOutput();
    const auto status = *m_child->exitStatus();
    m_child->collect();
    m_child.reset();
    // A server that has never said it serves, over all its starts, is not started again.
    if (!m_everReady) {
        m_state = State::gaveUp;
        return;
    }
    // With steadySeconds 30, an end within 30 s of its launch adds a quick end. A longer run
    // resets the count and the pause.
    if (Clock::now() - m_began < std::chrono::seconds(m_settings.steadySeconds)) {
        ++m_quickEnds;
    } else {
        m_quickEnds = 0;
        m_pauseMillis = m_settings.pauseMillis;
    }
    if (m_quickEnds >= m_settings.quickEnds) {
        say("run: the " + m_settings.name + " ended " + std::to_string(m_quickEnds) + " times in a row within "
            + std::to_string(m_settings.steadySeconds) + " s of its start (last: " + status.describe()
            + "); not starting it again (its log: " + m_settings.log.string() + ")");
        m_state = State::gaveUp;
        return;
    }
    // With pauseMillis 1000 and quickEnds 5, the quick ends wait 1, 2, 4 and 8 s, and the fifth
    // gives up. An end after a long run restarts at once.
    int pause = m_quickEnds > 0 ? m_pauseMillis : 0;
    if (pause > 0)
        m_pauseMillis *= 2;
    say("run: the " + m_settings.name + " ended unexpectedly (" + status.describe() + "); starting it again with the same files"
        + (pause > 0 ? " in " + pauseText(pause) + " s" : std::string()));
    m_state = State::pausing;
    m_pauseEnds = Clock::now() + std::chrono::milliseconds(pause);
}

void ServiceSupervisor::stop(const StopDeadline& deadline)
{
    // beginStop marks it stopped first, so that check never relaunches it while the stop waits.
    if (auto server = beginStop())
        stopChildren(m_loop, { *server }, deadline);
    finishStop();
}

std::optional<NamedChild> ServiceSupervisor::beginStop()
{
    m_state = State::stopped;
    // There is no child while pausing or after giving up, so nothing needs stopping.
    if (!m_child)
        return std::nullopt;
    // The pointer is into m_child and stays valid until finishStop resets it.
    return NamedChild { m_settings.name, &*m_child };
}

void ServiceSupervisor::finishStop()
{
    m_child.reset();
    // What it said as it stopped still reaches the log: until its output
    // closes, or nothing more comes for a second.
    if (m_output < 0)
        return;
    auto idleSince = Clock::now();
    auto before = m_bytesRead;
    // Runs the loop, so that readOutput keeps reading, until the pipe closes or a second passes
    // with no new bytes; m_bytesRead shows progress.
    m_loop.runUntil(
        [&] {
            if (m_bytesRead != before)
                idleSince = Clock::now(), before = m_bytesRead;
            return m_output < 0 || Clock::now() - idleSince >= std::chrono::seconds(1);
        },
        std::nullopt, EventLoop::Stops::areIgnored);
    // Covers the idle case: the pipe is closed and a partial line flushed.
    closeOutput();
}

} // namespace lessonrun
