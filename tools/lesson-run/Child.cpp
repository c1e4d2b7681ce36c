#include "tools/lesson-run/Child.h"

#include "tools/lesson-run/SignalInbox.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lessonrun {

namespace {

// The kernel's id type for waiting on a process descriptor.
constexpr auto kByDescriptor = static_cast<idtype_t>(3);

int openProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// This process's environment with `over` put over it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& over)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string given(*entry);
        auto name = given.substr(0, given.find('=') + 1);
        bool replaced = false;
        for (const auto& other : over)
            replaced = replaced || other.starts_with(name);
        if (!replaced)
            merged.push_back(std::move(given));
    }
    merged.insert(merged.end(), over.begin(), over.end());
    return merged;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A program's state ('R', 'S', 'T' stopped, 'Z' ended), from /proc;
// nothing once it is gone.
std::optional<char> stateOf(pid_t pid)
{
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    auto fields = stat.rfind(") ");
    if (fields == std::string::npos || fields + 2 >= stat.size())
        return std::nullopt;
    return stat[fields + 2];
}

// In the forked child: only async-signal-safe calls. What went wrong goes
// to `report` as an errno, for the run to say.
[[noreturn]] void becomeProgram(const ChildSetup& setup, bool takesTerminal, pid_t run, char** arguments, char** environment,
    int report)
{
    if (setup.ownGroup)
        ::setpgid(0, 0);
    if (takesTerminal)
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
    if (setup.parentDeathSignal != 0) {
        ::prctl(PR_SET_PDEATHSIG, setup.parentDeathSignal);
        // The run ended before it could be told.
        if (::getppid() != run)
            ::_exit(128 + setup.parentDeathSignal);
    }
    if (!setup.readsRunsInput) {
        int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0 && nothing != STDIN_FILENO) {
            ::dup2(nothing, STDIN_FILENO);
            ::close(nothing);
        }
    }
    if (setup.output >= 0)
        ::dup2(setup.output, STDOUT_FILENO);
    if (setup.error >= 0)
        ::dup2(setup.error, STDERR_FILENO);
    if (setup.keptDescriptor >= 0)
        ::fcntl(setup.keptDescriptor, F_SETFD, 0);
    resetSignalsForExec();
    ::execvpe(arguments[0], arguments, environment);
    int failure = errno;
    (void)!::write(report, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

bool runHasTerminal() { return ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

std::optional<Child> Child::start(const ChildSetup& setup, std::string& error)
{
    if (setup.arguments.empty()) {
        error = "no program given";
        return std::nullopt;
    }
    // Made before the fork: the child may not allocate.
    auto argumentTexts = setup.arguments;
    auto environmentTexts = mergedEnvironment(setup.environment);
    auto arguments = pointersTo(argumentTexts);
    auto environment = pointersTo(environmentTexts);
    const bool takesTerminal = setup.takesTerminal && setup.ownGroup && runHasTerminal();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    const pid_t run = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (pid == 0)
        becomeProgram(setup, takesTerminal, run, arguments.data(), environment.data(), report[1]);

    Child child;
    child.m_pid = pid;
    child.m_takesTerminal = setup.takesTerminal && setup.ownGroup;
    child.m_hasTerminal = takesTerminal;
    if (setup.ownGroup)
        child.m_started.emplace(pid);
    // Both sides set the group, so that it is the child's before either goes on.
    if (setup.ownGroup)
        ::setpgid(pid, pid);
    if (takesTerminal)
        ::tcsetpgrp(STDIN_FILENO, pid);
    // Not yet collected, the id is still this child's.
    child.m_descriptor = openProcessDescriptor(pid);
    ::close(report[1]);
    int failure = 0;
    ssize_t got;
    do
        got = ::read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        error = "cannot start " + setup.arguments[0] + ": " + std::strerror(failure);
        child.collect();
        return std::nullopt;
    }
    if (child.m_descriptor < 0) {
        error = std::string("cannot hold the program: ") + std::strerror(errno);
        return std::nullopt;
    }
    return child;
}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_takesTerminal(other.m_takesTerminal)
    , m_hasTerminal(std::exchange(other.m_hasTerminal, false))
    , m_collected(std::exchange(other.m_collected, true))
    , m_status(other.m_status)
    , m_started(std::exchange(other.m_started, std::nullopt))
{
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_takesTerminal = other.m_takesTerminal;
        m_hasTerminal = std::exchange(other.m_hasTerminal, false);
        m_collected = std::exchange(other.m_collected, true);
        m_status = other.m_status;
        m_started = std::exchange(other.m_started, std::nullopt);
    }
    return *this;
}

Child::~Child() { release(); }

void Child::release()
{
    if (m_pid > 0 && !m_collected) {
        signal(SIGKILL);
        collect();
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool Child::hasEnded()
{
    if (m_status)
        return true;
    if (m_pid <= 0)
        return true;
    siginfo_t ended {};
    // WNOWAIT: it stays uncollected, and its id (and group id) stay its own.
    int result = m_descriptor >= 0 ? ::waitid(kByDescriptor, static_cast<id_t>(m_descriptor), &ended, WEXITED | WNOHANG | WNOWAIT)
                                   : ::waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT);
    if (result == 0 && ended.si_pid != 0)
        m_status = ExitStatus::of(ended);
    return m_status.has_value();
}

bool Child::hasEndedWhole()
{
    if (!hasEnded())
        return false;
    if (!m_started || m_collected)
        return true;
    return m_started->haveEndedButTheLeader();
}

bool Child::hasStoppedMember()
{
    if (m_pid <= 0 || m_collected || hasEnded())
        return false;
    if (m_started)
        return m_started->groupHasStoppedMember();
    return stateOf(m_pid) == 'T';
}

void Child::continueAfterSuspension()
{
    if (m_pid <= 0 || m_collected)
        return;
    // Not to what an ended one left: Ctrl-C is the run's again.
    if (m_takesTerminal && !hasEnded() && runHasTerminal()) {
        ::tcsetpgrp(STDIN_FILENO, m_pid);
        m_hasTerminal = true;
    }
    signal(SIGCONT);
}

void Child::stopWithTheRun(int number)
{
    if (m_pid <= 0 || m_collected)
        return;
    if (m_started)
        m_started->stop(number);
    else
        signal(number);
}

std::optional<ExitStatus> Child::exitStatus()
{
    hasEnded();
    return m_status;
}

void Child::signal(int number)
{
    if (m_pid <= 0 || m_collected)
        return;
    if (m_started)
        m_started->signal(number);
    else if (m_descriptor >= 0)
        ::syscall(SYS_pidfd_send_signal, m_descriptor, number, nullptr, 0);
    else
        ::kill(m_pid, number);
}

void Child::collect()
{
    if (m_pid <= 0 || m_collected)
        return;
    siginfo_t ended {};
    int result;
    do
        result = ::waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED);
    while (result != 0 && errno == EINTR);
    if (result == 0 && !m_status)
        m_status = ExitStatus::of(ended);
    // Its id, and so its group's, may be another's from now on.
    if (m_started)
        m_started->release();
    m_collected = true;
    // Only from the step that still has it: a run the shell put in the
    // background since (bg) leaves the terminal to the shell.
    if (m_hasTerminal && ::tcgetpgrp(STDIN_FILENO) == m_pid)
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    m_hasTerminal = false;
}

} // namespace lessonrun
