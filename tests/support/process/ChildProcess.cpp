/*
 * Spawns and reaps one child at a time, tracked in m_pid (positive while unreaped, -1 afterwards).
 * start() first stops any earlier child, then wires stdin, stdout and stderr to given descriptors,
 * to /dev/null or to an append-only log. hasEnded() and waitForExit() reap the child and keep its
 * raw wait status. stop() sends SIGCONT and SIGTERM, waits a grace period, then kills.
 */
#include "tests/support/process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Collects pointers into the strings' own buffers, ending in null as argv and envp require; the
// strings must outlive the spawn call.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Gives the child's stream `target` this process's descriptor `from`.
void passDescriptor(posix_spawn_file_actions_t& actions, int from, int target)
{
    if (from != target)
        posix_spawn_file_actions_adddup2(&actions, from, target);
}

} // namespace

bool ChildProcess::start(const Setup& setup)
{
    stop();
    m_exitStatus.reset();
    if (setup.arguments.empty())
        return false;
    std::vector<std::string> arguments = setup.arguments;
    std::vector<std::string> environment;
    if (setup.environment)
        environment = *setup.environment;
    auto argv = pointersTo(arguments);
    auto envp = pointersTo(environment);
    // Without a log, output that goes nowhere else is sent to /dev/null.
    std::string log = setup.log.empty() ? std::string("/dev/null") : setup.log.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.input >= 0)
        passDescriptor(actions, setup.input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (setup.output >= 0)
        passDescriptor(actions, setup.output, STDOUT_FILENO);
    if (setup.error >= 0)
        passDescriptor(actions, setup.error, STDERR_FILENO);
    // Appending keeps earlier runs' output when one log is reused across restarts; a created log
    // is readable by its owner only.
    constexpr int kLogFlags = O_WRONLY | O_CREAT | O_APPEND;
    if (setup.output < 0) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), kLogFlags, 0600);
        // With neither stream given, stderr copies stdout, so both share one open log and their
        // lines stay in order.
        if (setup.error < 0)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (setup.error < 0) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), kLogFlags, 0600);
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH for a bare program name; without a given environment the child
    // gets this process's own.
    int result = ::posix_spawnp(
        &pid, argv[0], &actions, nullptr, argv.data(), setup.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;
    m_pid = pid;
    return true;
}

bool ChildProcess::hasEnded(std::chrono::milliseconds within)
{
    if (m_pid <= 0)
        return true;
    auto deadline = std::chrono::steady_clock::now() + within;
    while (true) {
        int status = 0;
        pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        // Any waitpid error other than an interrupted call counts as ended; m_pid is cleared but
        // no exit status is kept.
        if (ended == m_pid || (ended < 0 && errno != EINTR)) {
            m_pid = -1;
            if (ended > 0)
                m_exitStatus = status;
            return true;
        }
        // With a zero `within` the child is checked once and false returned if it still runs.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> ChildProcess::waitForExit()
{
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    pid_t ended = -1;
    // Blocks until the child exits, retrying whenever a signal interrupts the wait.
    do
        ended = ::waitpid(m_pid, &status, 0);
    while (ended < 0 && errno == EINTR);
    m_pid = -1;
    if (ended < 0)
        return std::nullopt;
    m_exitStatus = status;
    return status;
}

void ChildProcess::signal(int number) const
{
    if (m_pid > 0)
        ::kill(m_pid, number);
}

void ChildProcess::signalGroup(int number) const
{
    // Signals the group only when the child leads its own process group, which start() does not
    // arrange. Otherwise nothing is sent, so this process's own group is never hit.
    if (m_pid > 0 && ::getpgid(m_pid) == m_pid)
        ::kill(-m_pid, number);
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    // A stopped process acts on SIGTERM only once it goes on.
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, SIGTERM);
    // For example, with 5 seconds: a child that exits on SIGTERM is reaped within about 5 ms,
    // while one that ignores it is killed after 5 seconds.
    if (!hasEnded(grace))
        kill();
}

void ChildProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
    waitForExit();
}

std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> prefixes)
{
    std::vector<std::string> environment;
    // Copies this process's environment, dropping each entry that begins with any prefix; "NAME="
    // drops one variable, while "NAME" also drops longer names.
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        bool left = false;
        for (auto prefix : prefixes)
            left = left || text.starts_with(prefix);
        if (!left)
            environment.emplace_back(text);
    }
    return environment;
}

} // namespace testsupport
