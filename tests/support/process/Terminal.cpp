#include "tests/support/process/Terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Bounds that only keep a broken test from hanging.
constexpr double kFirstPromptBound = 30;
constexpr int kTypingBoundMs = 30000;
// What the shell gets to end by itself on the hang-up before the rest of
// its session is ended outright.
constexpr double kShellEndGrace = 2;

// The variables that shape the interactive shell itself: the class sets the
// prompt it recognises, keeps history out of the user's file and the user's
// key bindings out of the line editor; a startup file named in the
// environment would run where the caller asked for none.
constexpr std::array kShellOwnPrefixes { "PS0=", "PS1=", "PROMPT_COMMAND=", "HISTFILE=", "INPUTRC=", "BASH_ENV=", "ENV=" };

std::vector<std::string> shellEnvironment(const std::optional<std::vector<std::string>>& given)
{
    std::vector<std::string> environment;
    if (given)
        environment = *given;
    else
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
    std::erase_if(environment, [](const std::string& entry) {
        for (std::string_view prefix : kShellOwnPrefixes)
            if (entry.starts_with(prefix))
                return true;
        return false;
    });
    bool hasTerm = false;
    for (const auto& entry : environment)
        hasTerm = hasTerm || entry.starts_with("TERM=");
    // As a terminal emulator would say of itself.
    if (!hasTerm)
        environment.emplace_back("TERM=xterm-256color");
    environment.emplace_back("PS1=" + std::string(Terminal::kPrompt));
    environment.emplace_back("HISTFILE=");
    environment.emplace_back("INPUTRC=/dev/null");
    return environment;
}

std::string shellProgram()
{
    if (const char* path = std::getenv("PATH")) {
        std::istringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');) {
            if (folder.empty())
                continue;
            auto candidate = std::filesystem::path(folder) / "bash";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
    }
    return "/bin/bash";
}

std::vector<char*> terminalPointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void reportFailedStart(int report)
{
    int error = errno;
    [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// In the forked child: only calls safe between fork and exec in a process
// with threads. Reports errno on `report` when the shell cannot be started.
[[noreturn]] void becomeShell(int slave, int report, const char* folder, const char* program, char* const* argv, char* const* envp)
{
    // A session of its own, with the terminal as its controlling one: the
    // shell then does job control, and the kernel hangs it up with it.
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0)
        reportFailedStart(report);
    for (int stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        if (::dup2(slave, stream) < 0)
            reportFailedStart(report);
    if (*folder && ::chdir(folder) < 0)
        reportFailedStart(report);
    // Ignored signals survive exec: a test run from a script's background
    // would hand the shell an ignored SIGINT, and Ctrl-C would do nothing.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP)
            ::sigaction(number, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors this process opened without O_CLOEXEC (another test's
    // pipe) would otherwise stay open in the shell and its jobs.
    if (report > 3)
        ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    ::execve(program, argv, envp);
    reportFailedStart(report);
}

// The processes (not yet ended) of the session `session` now, each with the
// start time read together with its session, so that a signal through the
// record reaches only the process seen in the session.
std::vector<KnownProcess> sessionMembers(pid_t session)
{
    std::vector<KnownProcess> members;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "stat");
        std::string text;
        if (!std::getline(file, text))
            continue;
        // The command name, in parentheses, may hold spaces and parentheses itself.
        auto afterName = text.rfind(") ");
        if (afterName == std::string::npos)
            continue;
        std::istringstream fields(text.substr(afterName + 2));
        char state = '?';
        pid_t parent = 0;
        pid_t group = 0;
        pid_t memberOf = 0;
        std::string skipped;
        unsigned long long startTime = 0;
        fields >> state >> parent >> group >> memberOf;
        // Fields 7 to 21, then the start time (22).
        for (int field = 7; field <= 21; ++field)
            fields >> skipped;
        if (!(fields >> startTime) || memberOf != session || state == 'Z')
            continue;
        members.emplace_back(static_cast<pid_t>(std::stol(name)), startTime);
    }
    return members;
}

} // namespace

Terminal::Terminal(const Setup& setup)
{
    m_ready = start(setup) && waitFor(kPrompt, kFirstPromptBound);
}

Terminal::~Terminal()
{
    hangUp();
    endSession();
    if (m_stopReader >= 0)
        ::close(m_stopReader);
}

bool Terminal::start(const Setup& setup)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return false;
    std::array<char, 128> slaveName {};
    if (::ptsname_r(m_master, slaveName.data(), slaveName.size()) != 0)
        return false;
    winsize size {};
    size.ws_row = setup.rows;
    size.ws_col = setup.columns;
    ::ioctl(m_master, TIOCSWINSZ, &size);
    m_stopReader = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopReader < 0)
        return false;

    // Everything the child needs is made before the fork: after it, only
    // the calls that are safe in a copy of a process with threads.
    std::vector<std::string> arguments { shellProgram(), "--norc", "--noprofile", "-i" };
    std::vector<std::string> environment = shellEnvironment(setup.environment);
    auto argv = terminalPointersTo(arguments);
    auto envp = terminalPointersTo(environment);
    const std::string folder = setup.workingDirectory.string();

    int slave = ::open(slaveName.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return false;
    std::array<int, 2> report {};
    if (::pipe2(report.data(), O_CLOEXEC) != 0) {
        ::close(slave);
        return false;
    }
    pid_t child = ::fork();
    if (child == 0)
        becomeShell(slave, report[1], folder.c_str(), argv[0], argv.data(), envp.data());
    // Only the shell's side holds the terminal now, so that the master reads
    // its end once the shell and its jobs have all let go of it.
    ::close(slave);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    int error = 0;
    ssize_t got = -1;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        return false;
    }
    m_shell = child;
    // A child not yet collected: the id is certainly this one's.
    m_shellDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, m_shell, 0));
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_reader = std::thread([this] { readUntilClosed(); });
    return true;
}

std::optional<pid_t> Terminal::foregroundGroup() const
{
    if (m_master < 0)
        return std::nullopt;
    pid_t group = ::tcgetpgrp(m_master);
    if (group <= 0)
        return std::nullopt;
    return group;
}

std::vector<KnownProcess> Terminal::sessionProcesses() const
{
    // The shell, not yet collected, holds its id, and so its session's.
    return m_shell > 0 ? sessionMembers(m_shell) : std::vector<KnownProcess> {};
}

bool Terminal::type(std::string_view keys)
{
    while (!keys.empty()) {
        if (m_master < 0)
            return false;
        ssize_t written = ::write(m_master, keys.data(), keys.size());
        if (written > 0) {
            keys.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return false;
        // The line is full until the program reads: wait for room.
        pollfd room { m_master, POLLOUT, 0 };
        if (::poll(&room, 1, kTypingBoundMs) <= 0)
            return false;
    }
    return true;
}

void Terminal::hangUp()
{
    stopReading();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

std::string Terminal::output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::size_t Terminal::outputLength() const
{
    std::lock_guard lock(m_mutex);
    return m_output.size();
}

bool Terminal::waitFor(std::string_view text, double seconds, std::size_t from)
{
    std::unique_lock lock(m_mutex);
    // Only what came since the last look is searched again.
    std::size_t searchFrom = from;
    auto found = [&] {
        if (m_output.find(text, searchFrom) != std::string::npos)
            return true;
        if (m_output.size() >= text.size())
            searchFrom = std::max(searchFrom, m_output.size() - text.size() + 1);
        return false;
    };
    m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return found() || m_shellEnded || m_closed; });
    return m_output.find(text, from) != std::string::npos;
}

bool Terminal::waitForShellEnd(double seconds) const
{
    if (m_shell <= 0)
        return true;
    if (m_shellDescriptor < 0) {
        // Kernels without process descriptors: look without collecting.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            siginfo_t info {};
            if (::waitid(P_PID, static_cast<id_t>(m_shell), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_shell)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ended { m_shellDescriptor, POLLIN, 0 };
        int ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

void Terminal::readUntilClosed()
{
    std::array<pollfd, 3> watched { {
        { m_master, POLLIN, 0 },
        { m_stopReader, POLLIN, 0 },
        // poll() passes over a negative descriptor.
        { m_shellDescriptor, POLLIN, 0 },
    } };
    while (true) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents != 0)
            return;
        bool open = watched[0].revents == 0 || readAvailable();
        if (open && watched[2].revents != 0) {
            // What the shell wrote before it ended comes first.
            open = readAvailable();
            watched[2].fd = -1;
            std::lock_guard lock(m_mutex);
            m_shellEnded = true;
            m_changed.notify_all();
        }
        if (!open)
            break;
    }
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool Terminal::readAvailable()
{
    std::array<char, 65536> chunk;
    while (true) {
        ssize_t got = ::read(m_master, chunk.data(), chunk.size());
        if (got > 0) {
            std::lock_guard lock(m_mutex);
            m_output.append(chunk.data(), static_cast<std::size_t>(got));
            m_changed.notify_all();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN: all read for now. EIO (or an end): every holder of the
        // terminal's other side, the shell and its jobs, has closed it,
        // which is how a terminal ends, not a fault.
        return got < 0 && errno == EAGAIN;
    }
}

void Terminal::stopReading()
{
    if (!m_reader.joinable())
        return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_stopReader, &one, sizeof one);
    m_reader.join();
}

void Terminal::endSession()
{
    if (m_shell <= 0)
        return;
    // A hung-up shell passes SIGHUP on to its jobs and ends; what is left
    // after that (a job that ignores SIGHUP) is ended outright. Until the
    // shell is collected no process can take its id, and so no other
    // session can have the shell's id: every member found is its own.
    waitForShellEnd(kShellEndGrace);
    for (int round = 0; round < 200; ++round) {
        auto members = sessionMembers(m_shell);
        if (members.empty())
            break;
        for (const auto& member : members)
            member.signal(SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (::waitpid(m_shell, nullptr, 0) < 0 && errno == EINTR) { }
    m_shell = -1;
    if (m_shellDescriptor >= 0) {
        ::close(m_shellDescriptor);
        m_shellDescriptor = -1;
    }
}

} // namespace testsupport
