/*
 * Starts a PulseAudio daemon confined to one folder and drives it with pactl. start writes a
 * startup script into the folder, launches the daemon with an environment that points its paths
 * there, and polls the socket until it accepts a connection or the daemon exits. control runs
 * pactl in the same environment, gathers its output through a pipe and returns it only on a zero
 * exit status. The folder is the one piece of state the two share, reaching both processes through
 * privateEnvironment.
 */
#include "tests/support/sound/PrivateSoundServer.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Tries each PATH entry in order and returns the first executable match; an empty entry stands for
// the current folder, so "/a::/b" tries "/a", "." and "/b".
std::optional<std::filesystem::path> findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon yield a last, empty entry, which is then tried as ".".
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

// A fresh connect succeeding is the sign that the daemon is listening; the socket is closed again
// at once.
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
    auto environment = environmentWithout({ "PULSE_", "HOME=", "XDG_" });
    environment.push_back("HOME=" + folder.string());
    environment.push_back("XDG_RUNTIME_DIR=" + folder.string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    environment.push_back("PULSE_RUNTIME_PATH=" + (folder / "runtime").string());
    environment.push_back("PULSE_STATE_PATH=" + (folder / "state").string());
    // The same socket as the script's socket= and as address(), so pactl reaches this server
    // alone.
    environment.push_back("PULSE_SERVER=unix:" + (folder / "native").string());
    return environment;
}

// Empty when the file is missing or holds no non-empty line.
std::string lastLineOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string last, line;
    while (std::getline(file, line))
        if (!line.empty())
            last = line;
    return last;
}

} // namespace

std::unique_ptr<PrivateSoundServer> PrivateSoundServer::start(const std::filesystem::path& folder, std::string& whyNot)
{
    auto daemon = findProgram("pulseaudio");
    if (!daemon) {
        whyNot = "no PulseAudio daemon installed (scripts/setup.sh installs it)";
        return nullptr;
    }
    // This overload takes no error code, so it throws when the folder cannot be made.
    std::filesystem::create_directories(folder);
    // The daemon keeps its runtime files only in a folder of its user's alone.
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    auto socketPath = folder / "native";
    // sun_path needs room for the terminating null, so a path exactly its size is refused as well;
    // checking here keeps socketAnswers from silently truncating the path.
    if (socketPath.string().size() >= sizeof(sockaddr_un {}.sun_path)) {
        whyNot = "the socket path is too long: " + socketPath.string();
        return nullptr;
    }
    {
        // The inner scope closes and flushes the script before the daemon reads it.
        std::ofstream script(folder / "server.pa");
        script << "load-module module-null-sink sink_name=test_sink\n"
               << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socketPath.string() << "\n"
               << "set-default-sink test_sink\n";
    }
    auto logPath = folder / "server.log";
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<PrivateSoundServer> server(new PrivateSoundServer(folder));
    // The daemon ends by itself ten seconds after its last client left, so a
    // test program that dies on the way leaves nothing running for long; no
    // client may end it before that.
    ChildProcess::Setup setup;
    setup.arguments = { daemon->string(), "-n", "-F", (folder / "server.pa").string(), "--daemonize=no",
        "--exit-idle-time=10", "--disallow-exit", "--use-pid-file=no", "--system=no", "--disallow-module-loading=no",
        "--log-target=stderr" };
    setup.environment = privateEnvironment(folder);
    setup.log = logPath;
    if (!server->m_daemon.start(setup)) {
        whyNot = "the PulseAudio daemon could not be started";
        return nullptr;
    }
    // The daemon is another process: wait (in real time) for its socket.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Probing every 20 ms until the 10 s deadline makes about 500 attempts at most.
    while (std::chrono::steady_clock::now() < deadline) {
        if (socketAnswers(socketPath))
            return server;
        // Checked after each failed probe, so a daemon that quit is reported with its last log
        // line instead of waiting out the deadline.
        if (server->m_daemon.hasEnded()) {
            whyNot = "the PulseAudio daemon stopped at start: " + lastLineOf(logPath);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    whyNot = "the PulseAudio daemon did not answer within 10 s";
    return nullptr;
}

PrivateSoundServer::PrivateSoundServer(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

std::optional<std::string> PrivateSoundServer::control(const std::vector<std::string>& arguments) const
{
    auto client = findProgram("pactl");
    if (!client)
        return std::nullopt;
    std::array<int, 2> pipeFds {};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0)
        return std::nullopt;
    ChildProcess::Setup setup;
    setup.arguments = { client->string() };
    setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
    setup.environment = privateEnvironment(m_folder);
    // Both streams share one write end, so the returned text interleaves standard output and
    // standard error.
    setup.output = pipeFds[1];
    setup.error = pipeFds[1];
    ChildProcess pactl(setup);
    ::close(pipeFds[1]);
    // The parent's copy of the write end is already closed, so read sees end of file once pactl's
    // side closes; with it open, the loop below would block forever.
    std::string output;
    std::array<char, 512> buffer {};
    ssize_t count = 0;
    // Retries a read interrupted by a signal and stops at end of file or at any other error.
    while ((count = ::read(pipeFds[0], buffer.data(), buffer.size())) > 0 || (count < 0 && errno == EINTR))
        if (count > 0)
            output.append(buffer.data(), static_cast<std::size_t>(count));
    ::close(pipeFds[0]);
    auto status = pactl.waitForExit();
    // A status that is not a normal exit with code 0 discards whatever was printed.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    return output;
}

} // namespace testsupport
