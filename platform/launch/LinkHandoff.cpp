/*
 * Lets the first start of the client own a per-user Unix socket and later starts pass their launch
 * links to it. claim decides the role: a successful connect means a live primary, otherwise a
 * stale socket file is removed and a new one is bound with owner-only permissions. A secondary's
 * sendLinks writes newline-separated links and closes, and that close marks the end of the
 * message. The primary's listener thread polls the listening socket together with a wake pipe,
 * reads each same-user connection under a time and size limit, splits it into links and posts each
 * batch to the main queue; stopListening writes to the pipe and joins before the destructor closes
 * the socket and removes its file.
 */
#include "platform/launch/LinkHandoff.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The limit applies to each wait inside readMessage, so a peer that connects and then sends
// nothing holds the single listener thread for at most this long per wait.
constexpr int kReadTimeoutMs = 2000;

// Fails when the path and its terminating zero would not fit sun_path; where sun_path is 108
// bytes, paths of at most 107 bytes are accepted.
bool makeAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The folder must be a real directory owned by us and closed to others;
// anything else could let another user stand in for the running client.
bool preparePrivateFolder(const std::filesystem::path& folder)
{
    ::mkdir(folder.c_str(), 0700);
    // lstat rather than stat, so a symbolic link at the folder's path counts as not a directory
    // and is refused instead of followed; the result of mkdir is not needed because these checks
    // decide either way.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        Log::write("launch: " + folder.string() + " is not a private folder of this user; links are not shared");
        return false;
    }
    // Only clears group and other bits on a folder already proven to be ours.
    if ((info.st_mode & 0077) != 0)
        ::chmod(folder.c_str(), 0700);
    return true;
}

int connectTo(const std::filesystem::path& path)
{
    sockaddr_un address {};
    if (!makeAddress(path, address))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// SO_PEERCRED reports the credentials of the process on the other end of a connected Unix socket,
// which are compared with our own user id.
bool peerIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

// Empty lines and over-long lines are skipped rather than failing the batch, e.g. "a\n\nb\n" gives
// {"a", "b"}.
std::vector<std::string> splitLinks(const std::string& message)
{
    std::vector<std::string> links;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos)
            end = message.size();
        std::string link = message.substr(start, end - start);
        if (!link.empty() && link.size() <= LinkHandoff::kMaxLinkBytes)
            links.push_back(std::move(link));
        start = end + 1;
    }
    return links;
}

// Reads one message; nothing when the peer sends too much or stalls.
std::optional<std::string> readMessage(int fd)
{
    // The message ends when the peer closes its end and read returns 0; the size check runs after
    // each append, so the text held can briefly pass kMaxMessageBytes by up to one buffer.
    std::string message;
    char buffer[4096];
    while (true) {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, kReadTimeoutMs) <= 0)
            return std::nullopt;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return message;
        message.append(buffer, static_cast<std::size_t>(n));
        if (message.size() > LinkHandoff::kMaxMessageBytes)
            return std::nullopt;
    }
}

} // namespace

std::filesystem::path LinkHandoff::defaultSocketPath()
{
    std::filesystem::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        base = std::filesystem::path(runtime) / "lesson-client";
    else
        base = std::filesystem::temp_directory_path() / ("lesson-client-" + std::to_string(::getuid()));
    return base / "links.sock";
}

LinkHandoff::LinkHandoff(std::filesystem::path socketPath)
    : m_socketPath(std::move(socketPath))
{
}

LinkHandoff::~LinkHandoff()
{
    // The listener thread must be joined before the descriptor it polls is closed; the socket file
    // is removed only by the instance that bound it.
    stopListening();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
    }
}

LinkHandoff::Role LinkHandoff::claim()
{
    if (!preparePrivateFolder(m_socketPath.parent_path()))
        return Role::Unavailable;
    // The probe connection is closed at once with nothing sent, which the primary reads as an
    // empty message that splitLinks turns into no links, so no handler runs.
    if (int fd = connectTo(m_socketPath); fd >= 0) {
        ::close(fd);
        return Role::Secondary;
    }
    // Nobody answers: a socket file left by a client that crashed is stale.
    struct stat info {};
    if (::lstat(m_socketPath.c_str(), &info) == 0) {
        // Anything at the path that is not a socket is left in place and sharing is given up.
        if (!S_ISSOCK(info.st_mode)) {
            Log::write("launch: " + m_socketPath.string() + " exists and is not a socket; links are not shared");
            return Role::Unavailable;
        }
        ::unlink(m_socketPath.c_str());
    }
    sockaddr_un address {};
    if (!makeAddress(m_socketPath, address))
        return Role::Unavailable;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Role::Unavailable;
    // The umask is process-wide, so it is narrowed only around bind, making the socket file owner
    // read/write, and then restored.
    mode_t previous = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        Log::write(std::string("launch: cannot listen for links: ") + std::strerror(errno));
        ::close(fd);
        return Role::Unavailable;
    }
    // m_listenFd is set only on success and marks this instance as primary for startListening and
    // the destructor.
    m_listenFd = fd;
    return Role::Primary;
}

bool LinkHandoff::canHandOver(const std::string& link)
{
    // A newline is refused because it separates links in the message.
    return !link.empty() && link.size() <= kMaxLinkBytes && link.find('\n') == std::string::npos;
}

bool LinkHandoff::sendLinks(const std::vector<std::string>& links)
{
    int fd = connectTo(m_socketPath);
    if (fd < 0)
        return false;
    std::string message;
    for (const auto& link : links) {
        if (canHandOver(link))
            message += link + "\n";
    }
    bool ok = true;
    std::size_t sent = 0;
    while (ok && sent < message.size()) {
        // MSG_NOSIGNAL turns a peer that closes early into an error return instead of SIGPIPE;
        // partial sends are resumed from the offset reached, and a return of 0 ends the loop as a
        // failure.
        ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

void LinkHandoff::startListening(LinksHandler handler)
{
    // Does nothing unless this instance is primary and not yet listening; if the wake pipe cannot
    // be made, no thread starts and the handler is not kept.
    if (m_listenFd < 0 || m_thread.joinable())
        return;
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return;
    m_handler = std::move(handler);
    m_thread = std::thread([this] { listen(); });
}

void LinkHandoff::stopListening()
{
    if (!m_thread.joinable())
        return;
    char byte = 1;
    // One byte makes the pipe's read end readable, which ends listen's poll.
    [[maybe_unused]] auto written = ::write(m_wakePipe[1], &byte, 1);
    m_thread.join();
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_wakePipe[0] = m_wakePipe[1] = -1;
}

void LinkHandoff::listen()
{
    while (true) {
        // The poll has no timeout; the wake pipe is the only way to stop the loop.
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is checked first, so a stop request wins even while connections are
        // waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (!peerIsSameUser(client)) {
            ::close(client);
            continue;
        }
        // Messages are read one connection at a time on this thread, so a slow peer delays later
        // ones by up to the read timeout per wait.
        auto message = readMessage(client);
        ::close(client);
        if (!message) {
            Log::write("launch: dropped a link message that was too long or incomplete");
            continue;
        }
        auto links = splitLinks(*message);
        if (links.empty())
            continue;
        // Each batch becomes its own job on the main queue, carrying a copy of the handler and the
        // links moved into it.
        dispatchMain([handler = m_handler, links = std::move(links)]() mutable { handler(std::move(links)); });
    }
}

} // namespace platform
