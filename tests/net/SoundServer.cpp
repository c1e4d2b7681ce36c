/*
 * Starts a private pulseaudio process in the foreground, with a null sink and an anonymous unix
 * socket inside the given folder, and waits for the socket to appear. The destructor stops it,
 * first with SIGTERM, then by force. ScopedEnvironment replaces one environment variable for a
 * scope and restores the earlier value, or its absence, on exit.
 */
#include "tests/net/SoundServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);

} // namespace

SoundServer::SoundServer(const std::filesystem::path& folder)
    : m_socket(folder / "pulse.sock")
{
    std::error_code error;
    // Errors are captured, not thrown; a folder that cannot be made shows up later as a socket
    // that never appears.
    std::filesystem::create_directories(folder / "runtime", error);
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all, error);
    std::vector<std::string> arguments { "pulseaudio", "-n", "--daemonize=no", "--disallow-exit", "--exit-idle-time=-1",
        "--use-pid-file=no", "--load=module-native-protocol-unix socket=" + m_socket.string() + " auth-anonymous=1",
        "--load=module-null-sink" };
    // argv points into the strings of arguments, so those must outlive the spawn; both last until
    // the constructor ends.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Its own runtime folder and home, clear of any sound server of the machine's user.
    std::vector<std::string> variables { "XDG_RUNTIME_DIR=" + (folder / "runtime").string(), "HOME=" + folder.string(),
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") };
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the server's output never mixes with the
    // test's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int result = ::posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn leaves m_pid at -1, which isRunning reports and the destructor skips.
    if (result != 0)
        return;
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // The socket file appearing is taken as the sign that the server listens; it is checked every
    // 20 ms.
    while (!std::filesystem::exists(m_socket)) {
        int status = 0;
        // Gives up when ten seconds pass or the child has already exited (waitpid reaps it then);
        // the kill and blocking wait cover the timeout, so no child is left running.
        if (std::chrono::steady_clock::now() > deadline || ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SoundServer::~SoundServer()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Up to 100 checks 20 ms apart, about two seconds, for the server to exit on SIGTERM.
    for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Once the child is reaped, waitpid no longer returns 0, so SIGKILL goes only to a child still
    // running.
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    // The value is copied at once, before setenv or unsetenv change the environment it points
    // into.
    if (const char* before = std::getenv(m_name.c_str()))
        m_before = before;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    // m_before is an optional, so a variable that was set but empty is restored as empty, not
    // removed.
    if (m_before)
        ::setenv(m_name.c_str(), m_before->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace testsupport
