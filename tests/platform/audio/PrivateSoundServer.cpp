/*
 * Starts a PulseAudio daemon confined to one folder and runs its pactl client against it. start
 * finds the daemon on PATH and writes a startup script that loads a null sink and a Unix socket in
 * the folder. It then spawns the daemon with an environment pointed into that folder and polls the
 * socket until it connects, the daemon exits or 10 s pass. control spawns pactl with the same
 * environment and collects its output through a pipe, and the destructor sends SIGTERM and reaps
 * the daemon.
 */
#include "tests/platform/audio/PrivateSoundServer.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Walks PATH, falling back to /usr/bin:/bin when it is unset, and returns the first entry that is
// executable. An empty element stands for the current folder, so "a::b" tries a, then ., then b,
// and "a:" also tries . after a.
std::optional<std::filesystem::path> findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        auto end = folders.find(':', start);
        auto folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

// True only when a connect to the socket succeeds at once. start has already refused any path too
// long for sun_path, so snprintf copies it whole.
bool socketAnswers(const std::filesystem::path& socketPath)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// The environment of the server and its client: every folder the daemon
// would write to lies inside `folder`, so the user's own server is never
// touched.
std::vector<std::string> privateEnvironment(const std::filesystem::path& folder)
{
    // Drops every inherited PULSE_, HOME and XDG_ variable first, so the ones appended below are
    // the only ones of those names.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        if (!text.starts_with("PULSE_") && !text.starts_with("HOME=") && !text.starts_with("XDG_"))
            environment.emplace_back(text);
    }
    environment.push_back("HOME=" + folder.string());
    environment.push_back("XDG_RUNTIME_DIR=" + folder.string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    environment.push_back("PULSE_RUNTIME_PATH=" + (folder / "runtime").string());
    environment.push_back("PULSE_STATE_PATH=" + (folder / "state").string());
    // PULSE_SERVER points pactl at the private socket, the same address that address() returns.
    environment.push_back("PULSE_SERVER=unix:" + (folder / "native").string());
    return environment;
}

// Starts program as argv[0] with stdin from /dev/null and both stdout and stderr on outputFd, and
// returns the pid, or -1 when posix_spawn fails. argv and envp point into the caller's strings,
// which outlive the posix_spawn call.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, int outputFd)
{
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

} // namespace

std::unique_ptr<PrivateSoundServer> PrivateSoundServer::start(const std::filesystem::path& folder, std::string& whyNot)
{
    auto daemon = findProgram("pulseaudio");
    if (!daemon) {
        whyNot = "no PulseAudio daemon installed (scripts/setup.sh installs it)";
        return nullptr;
    }
    std::filesystem::create_directories(folder);
    auto socketPath = folder / "native";
    // sun_path holds a fixed number of bytes including the terminating zero, so a path of that
    // length or longer could not be used and is refused here.
    if (socketPath.string().size() >= sizeof(sockaddr_un {}.sun_path)) {
        whyNot = "the socket path is too long: " + socketPath.string();
        return nullptr;
    }
    {
        // The script is flushed and closed at the end of this block, before the daemon starts and
        // reads it. It makes test_sink the default and lets anonymous clients use the folder's
        // socket.
        std::ofstream script(folder / "server.pa");
        script << "load-module module-null-sink sink_name=test_sink\n"
               << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socketPath.string() << "\n"
               << "set-default-sink test_sink\n";
    }
    auto logPath = folder / "server.log";
    int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // -n skips the default startup script, so only server.pa's modules load. The daemon's output
    // goes to server.log, and its last line becomes the reason if the daemon stops at start.
    pid_t pid = spawn(*daemon,
        { "-n", "-F", (folder / "server.pa").string(), "--daemonize=no", "--exit-idle-time=10", "--use-pid-file=no",
            "--system=no", "--disallow-module-loading=no", "--log-target=stderr" },
        privateEnvironment(folder), logFd);
    // The child has its own copy of the log descriptor after the spawn, so the parent's copy is no
    // longer needed.
    if (logFd >= 0)
        ::close(logFd);
    if (pid < 0) {
        whyNot = "the PulseAudio daemon could not be started";
        return nullptr;
    }
    // The daemon ends by itself ten seconds after its last client left, so a
    // test program that dies on the way leaves nothing running for long.
    std::unique_ptr<PrivateSoundServer> server(new PrivateSoundServer(folder, pid));
    // The daemon is another process: wait (in real time) for its socket.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (socketAnswers(socketPath))
            return server;
        int status = 0;
        // WNOHANG reaps the daemon only if it has already exited. m_pid is then cleared so the
        // destructor signals no pid that is gone.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            server->m_pid = -1;
            std::ifstream log(logPath);
            std::string last, line;
            while (std::getline(log, line))
                if (!line.empty())
                    last = line;
            whyNot = "the PulseAudio daemon stopped at start: " + last;
            return nullptr;
        }
        // Polls every 20 ms, about 500 tries within the 10 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    whyNot = "the PulseAudio daemon did not answer within 10 s";
    return nullptr;
}

PrivateSoundServer::PrivateSoundServer(std::filesystem::path folder, pid_t pid)
    : m_folder(std::move(folder))
    , m_pid(pid)
{
}

PrivateSoundServer::~PrivateSoundServer()
{
    // A pid of -1 means the daemon was never kept or was already reaped, so nothing is signalled.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

std::optional<std::string> PrivateSoundServer::control(const std::vector<std::string>& arguments) const
{
    auto client = findProgram("pactl");
    if (!client)
        return std::nullopt;
    std::array<int, 2> pipeFds {};
    // O_CLOEXEC keeps both pipe ends out of the child, except the write end that spawn duplicates
    // onto its stdout and stderr.
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0)
        return std::nullopt;
    pid_t pid = spawn(*client, arguments, privateEnvironment(m_folder), pipeFds[1]);
    ::close(pipeFds[1]);
    std::string output;
    std::array<char, 512> buffer {};
    ssize_t count = 0;
    // The parent's write end is closed before this loop, so read returns 0 once pactl has exited
    // and its copy is closed. An EINTR from read is simply retried.
    while ((count = ::read(pipeFds[0], buffer.data(), buffer.size())) > 0 || (count < 0 && errno == EINTR))
        if (count > 0)
            output.append(buffer.data(), static_cast<std::size_t>(count));
    ::close(pipeFds[0]);
    int status = 0;
    // A failed spawn, an abnormal end or a nonzero exit status all yield nothing, even when pactl
    // printed output.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}
