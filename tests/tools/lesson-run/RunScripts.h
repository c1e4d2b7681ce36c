#pragma once
// What the tests of the run command (scripts/run.sh, the scripts it runs and
// its launcher) share: the checkout's files, and the processes they start.
#include "BuildConfig.h"
#include "tests/support/process/ChildProcess.h"

#include <httplib.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/wait.h>

namespace runscripts {

inline std::filesystem::path sourceDir() { return std::filesystem::path(BUILD_RESOURCES_DIR).parent_path(); }

inline std::string textOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

inline std::vector<pid_t> childrenOf(pid_t parent)
{
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> found;
    for (pid_t child = 0; children >> child;)
        found.push_back(child);
    return found;
}

inline std::vector<pid_t> descendantsOf(pid_t parent)
{
    std::vector<pid_t> found = childrenOf(parent);
    for (std::size_t at = 0; at < found.size(); ++at)
        for (pid_t child : childrenOf(found[at]))
            found.push_back(child);
    return found;
}

inline std::string commandNameOf(pid_t process)
{
    std::string name = textOf("/proc/" + std::to_string(process) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// Gone, or ended and waiting to be collected (which holds nothing open any more).
inline bool hasEnded(pid_t process)
{
    std::string stat = textOf("/proc/" + std::to_string(process) + "/stat");
    auto state = stat.rfind(") ");
    return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
}

// While it lives, programs this test starts get Ctrl-C's default action, as
// from a terminal, even when the test itself runs with it ignored (as a
// background job of a shell): a shell ignoring it from its start cannot
// catch it. Given `ignored`, they start with it ignored instead, as a
// command started in the background of a script does.
class InterruptAsFromATerminal {
public:
    explicit InterruptAsFromATerminal(bool ignored = false)
    {
        struct sigaction chosen {};
        chosen.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGINT, &chosen, &m_before);
    }
    ~InterruptAsFromATerminal() { ::sigaction(SIGINT, &m_before, nullptr); }
    InterruptAsFromATerminal(const InterruptAsFromATerminal&) = delete;
    InterruptAsFromATerminal& operator=(const InterruptAsFromATerminal&) = delete;

private:
    struct sigaction m_before {};
};

// Whether the child has ended, without collecting it (its status stays to be read).
inline bool hasExited(const testsupport::ChildProcess& process)
{
    siginfo_t info {};
    return process.pid() <= 0
        || (::waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0);
}

// Whether something takes connections on the loopback port.
inline bool acceptsConnectionsOn(int port)
{
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool accepted = socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return accepted;
}

// Whether a lesson service answers on the loopback port.
inline bool serviceAnswersOn(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    auto answer = client.Post("/api/Init/getPCConfig", "{}", "application/json");
    return answer && answer->status == 200;
}

} // namespace runscripts
